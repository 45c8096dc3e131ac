/*
 * Finds the launcher's own file and cuts a path down to its folder, so that neighbouring files can
 * be named in full.
 */
#include "app/launcher/LauncherPaths.h"

namespace vanterra {

std::wstring ModulePath(DWORD firstTry) {
    // No Windows path is longer than 32767 characters.
    constexpr size_t kLongestPath = 32768;
    // At least one character, because doubling a size of zero would never grow the buffer.
    std::wstring path(firstTry > 0 ? firstTry : 1, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A cut-off path fills the whole buffer, so only a shorter length proves that it fitted.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= kLongestPath) return {};
        path.resize(path.size() * 2);
    }
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace vanterra
