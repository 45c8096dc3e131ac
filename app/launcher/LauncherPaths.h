#pragma once

#include <windows.h>

#include <string>

namespace vanterra {

// The launcher's own path, however long: the buffer starts at firstTry characters and grows
// until the path fits. Empty when Windows cannot tell.
std::wstring ModulePath(DWORD firstTry = MAX_PATH);

// The path up to and including its last "\" (empty when there is none).
std::wstring FolderOf(const std::wstring& path);

}  // namespace vanterra
