#pragma once
// The Win32 output folder. Paths reach the system in their extended-length form (`\\?\`), so a
// recovered tree deeper than 260 characters is written whole; callers hold and pass paths in
// their own form. The call that sets a written file's times can be replaced, so a test can see
// the creation time, which a Wine prefix on a Linux file system does not keep.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/OutputFolder.h"

namespace vanterra {

// The signature of SetFileTime: creation, access, modification; a null time is left alone.
using FileTimeSetter = std::function<BOOL(HANDLE, const FILETIME*, const FILETIME*, const FILETIME*)>;

// The output folder over the system's files, setting times through `setTimes`.
std::unique_ptr<OutputFolder> MakeWinOutputFolder(FileTimeSetter setTimes);

// The absolute extended-length form of `path`: made absolute and normalised by the system first
// (the `\\?\` form is taken literally, with no "..", "." or "/" resolved), then prefixed with
// `\\?\`, or `\\?\UNC\` for a share. A path already in that form, one naming a device
// (`\\.\`), or one the system cannot make absolute is returned as it stands.
std::wstring ExtendedLengthPath(std::u16string_view path);

}  // namespace vanterra
