/*
 * Uses a named mutex to detect another running instance, gives the application object its starting
 * values, and then stays in the image page's modal loop until the program ends.
 */
#include "app/wizard/RunWizard.h"

#include <windows.h>
#include <commctrl.h>

#include "app/wizard/VhdInputDialog.h"

namespace vanterra::wizard {

int RunWizard(CBrindleApp& app, Services& services) {
    HANDLE instanceGuard = CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    // Read at once, before another call can overwrite it: CreateMutexW returns a valid handle even
    // when the name already exists, so only the last error tells the cases apart.
    const DWORD guardStatus = GetLastError();

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    app.m_strRootName = L"ROOT";
    app.m_nTotalSectors = 0;

    // A failed creation lets the program run; only a second instance ends here.
    if (guardStatus == ERROR_ALREADY_EXISTS) {
        services.prompts.Information(nullptr, L"Another instance of application is already running");
    } else {
        app.m_bDriveFormatted = 0;
        app.m_strSearchText.clear();
        VhdInputDialog imagePage(app, services);
        imagePage.RunModal();
    }
    app.DropReader();
    if (instanceGuard) CloseHandle(instanceGuard);
    return 0;
}

}  // namespace vanterra::wizard
