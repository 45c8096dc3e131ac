/*
 * Lets the user choose a file-system folder and returns its path, or nothing on cancel or when the
 * item has no path.
 */
#include "app/ui/Win32FolderPicker.h"

#include <objbase.h>
#include <shlobj.h>

namespace vanterra::ui {

std::optional<std::wstring> Win32FolderPicker::PickFolder(HWND owner, const std::wstring& title) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    std::optional<std::wstring> chosen;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse)) {
        std::wstring path(MAX_PATH, L'\0');
        if (SHGetPathFromIDListW(list, path.data())) {
            path.resize(wcsnlen(path.c_str(), path.size()));
            chosen = path;
        }
        // The caller owns the returned item list, so it is freed even when no path came out.
        CoTaskMemFree(list);
    }
    // S_FALSE also counts as success and needs its own uninitialise; a failed initialise must not
    // be balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

}  // namespace vanterra::ui
