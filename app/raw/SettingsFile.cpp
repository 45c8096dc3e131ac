/*
 * Reads a settings file at given offsets through one Win32 handle. A failed open leaves the object
 * closed with size 0, and each read carries its own offset, so none depends on where the last one
 * ended.
 */
#include "app/raw/SettingsFile.h"

namespace vanterra::raw {

bool SettingsFile::Open(const std::wstring& path) {
    Close();
    if (path.empty()) return false;
    m_file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (m_file == INVALID_HANDLE_VALUE || !GetFileSizeEx(m_file, &size)) {
        Close();
        return false;
    }
    m_size = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

void SettingsFile::Close() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_size = 0;
}

std::size_t SettingsFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        // The 64-bit offset goes in as two halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const std::size_t left = count - done;
        DWORD got = 0;
        // ReadFile counts in a DWORD, so large requests go in pieces of at most 256 MiB. An error
        // or the end of the file stops the loop, and the caller sees a short count.
        if (!ReadFile(m_file, out + done, left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left), &got, &at) ||
            got == 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace vanterra::raw
