/*
 * Starts the program and pumps its messages until it quits.
 */
#include "app/ui/Application.h"

namespace vanterra::ui {

int Application::Run(HINSTANCE instance) {
    m_instance = instance;
    if (!InitInstance()) return 0;

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // GetMessageW returns -1 on failure, which gives exit code 1.
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

}  // namespace vanterra::ui
