/*
 * Runs the system's open and save dialogs through one shared function, which turns the request
 * into an OPENFILENAMEW and the result into a path and filter index. The save flag selects both
 * the dialog and its flags.
 */
#include "app/ui/Win32FilePicker.h"

#include <commdlg.h>

namespace vanterra::ui {

namespace {

std::optional<IFilePicker::Choice> RunFileDialog(HWND owner, const IFilePicker::Request& request, bool save) {
    // The filter is a list of zero-terminated strings ended by an empty one.
    std::wstring filter;
    // A description "Images" with the pattern "*.img" becomes Images\0*.img\0, and the push after
    // the loop adds the final zero.
    for (const auto& [description, pattern] : request.filters) {
        filter += description;
        filter.push_back(L'\0');
        filter += pattern;
        filter.push_back(L'\0');
    }
    filter.push_back(L'\0');

    std::wstring path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(request.filterIndex);
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    // Cancelling and a dialog error both end here, as no choice.
    if (!(save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog))) return std::nullopt;
    // Cuts the 32768-character buffer down to the path before its first zero.
    path.resize(wcsnlen(path.c_str(), path.size()));
    return IFilePicker::Choice{path, static_cast<int>(dialog.nFilterIndex)};
}

}  // namespace

std::optional<IFilePicker::Choice> Win32FilePicker::OpenFile(HWND owner, const Request& request) {
    return RunFileDialog(owner, request, false);
}

std::optional<IFilePicker::Choice> Win32FilePicker::SaveFile(HWND owner, const Request& request) {
    return RunFileDialog(owner, request, true);
}

}  // namespace vanterra::ui
