#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vanterra {

// The launcher's settings file "prog.inf": one line of 8-bit text, the 32-bit program's file
// name, "*", the 64-bit program's file name.
struct ProgInf {
    bool ok = false;  // false when the text holds no "*"
    std::wstring name32;
    std::wstring name64;
};

// Widens the bytes from the given code page (the text ends at a zero byte, if any), splits
// them at the first "*" and trims blanks and line breaks around both names.
ProgInf ParseProgInf(std::string_view bytes, UINT codePage = CP_ACP);

// Reads at most kProgInfMaxBytes of the file; false when it cannot be opened or read.
inline constexpr DWORD kProgInfMaxBytes = 64 * 1024;
bool ReadProgInf(const std::wstring& path, std::string& bytes);

}  // namespace vanterra
