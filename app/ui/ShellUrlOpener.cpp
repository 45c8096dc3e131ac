/*
 * Opens an address through the shell, which picks the program registered for its scheme.
 */
#include "app/ui/ShellUrlOpener.h"

#include <shellapi.h>

namespace vanterra::ui {

void ShellUrlOpener::Open(HWND owner, const std::wstring& url, int showCommand) {
    ShellExecuteW(owner, L"open", url.c_str(), nullptr, nullptr, showCommand);
}

}  // namespace vanterra::ui
