#include <windows.h>
#include <commctrl.h>

// Start-up of the recovery program. The wizard's pages come next; until they exist the
// program ends after its single-instance check.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    HANDLE instance = CreateMutexW(nullptr, FALSE, L"Global\\{VEREZURUZEZVanterra}");
    const DWORD created = GetLastError();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    if (created == ERROR_ALREADY_EXISTS)
        MessageBoxW(nullptr, L"Another instance of application is already running", L"Vanterra-x64 v22.0",
                    MB_OK | MB_ICONINFORMATION);
    if (instance) CloseHandle(instance);
    return 0;
}
