/*
 * Opens a file for reading and serves its bytes by offset. OpenReadOnlyFile either hands the open
 * handle and its size to a WinFileSource, which closes the handle when destroyed, or returns null
 * with the system's message. The source keeps no read position, and its size is the one measured
 * on opening.
 */
#include <windows.h>

#include "engine/base/ByteSource.h"

namespace vanterra {
namespace {

// Gives the system's message without its trailing line break and spaces, or an empty string when
// there is none. The system allocates the buffer, so it is released with LocalFree.
std::u16string SystemErrorText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string out;
    if (n && text) {
        out.assign(reinterpret_cast<const char16_t*>(text), n);
        while (!out.empty() && (out.back() == u'\n' || out.back() == u'\r' || out.back() == u' ')) out.pop_back();
    }
    if (text) LocalFree(text);
    return out;
}

class WinFileSource final : public ByteSource {
public:
    WinFileSource(HANDLE file, std::uint64_t size) : m_file(file), m_size(size) {}
    ~WinFileSource() override { CloseHandle(m_file); }
    WinFileSource(const WinFileSource&) = delete;
    WinFileSource& operator=(const WinFileSource&) = delete;

    std::uint64_t Size() const override { return m_size; }

    // Returns the number of bytes read. A count below the one asked for means the end of the file
    // or a failed read; the two are not told apart.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            // Each call names its own offset, so concurrent readers never share a position.
            OVERLAPPED at{};
            const std::uint64_t where = offset + done;
            // The 64-bit offset is split in halves: 0x100000010 gives Offset 0x10 and OffsetHigh
            // 1.
            at.Offset = static_cast<DWORD>(where);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
            const std::size_t left = count - done;
            // ReadFile takes a 32-bit count, so large reads go in pieces of at most 1 GiB; 1.5 GiB
            // takes at least two calls.
            const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
            DWORD got = 0;
            if (!ReadFile(m_file, out + done, chunk, &got, &at) || got == 0) break;
            done += got;
        }
        return done;
    }

private:
    HANDLE m_file;
    std::uint64_t m_size;
};

}  // namespace

std::unique_ptr<ByteSource> OpenReadOnlyFile(const std::u16string& path, std::u16string* error) {
    const std::wstring wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
        // Taken before CloseHandle, which could replace the error code.
        const DWORD code = GetLastError();
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (error) *error = SystemErrorText(code);
        return nullptr;
    }
    return std::make_unique<WinFileSource>(file, static_cast<std::uint64_t>(size.QuadPart));
}

}  // namespace vanterra
