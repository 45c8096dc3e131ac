/*
 * Loads the menu anew for each click, tracks its first popup and frees it again.
 */
#include "app/ui/HelpMenuButton.h"

namespace vanterra::ui {

int HelpMenuButton::ShowMenu() const {
    const HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMenuId));
    if (!menu) return 0;
    int command = 0;
    if (const HMENU popup = GetSubMenu(menu, 0)) {
        RECT button{};
        GetWindowRect(m_hwnd, &button);
        // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND to the
        // parent; 0 means nothing was chosen.
        command = static_cast<int>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON,
                                                  button.left, button.bottom, 0, GetParent(m_hwnd), nullptr));
    }
    DestroyMenu(menu);
    return command;
}

}  // namespace vanterra::ui
