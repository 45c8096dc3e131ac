#include "app/launcher/CQuillonApp.h"

#include <commctrl.h>

#include "app/launcher/CQuillonDlg.h"

namespace vanterra {

bool CQuillonApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    CQuillonDlg dialog;
    dialog.RunModal();
    // The program ends with its dialog.
    return false;
}

}  // namespace vanterra
