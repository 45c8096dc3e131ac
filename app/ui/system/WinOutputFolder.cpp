/*
 * Creates folders and files on disk through the Windows API for code that sees just the
 * OutputFolder and OutputFile interfaces. WinOutputFolder checks the name, joins it to the parent
 * path and hands back the path made; a new file's handle passes to a WinOutputFile, which owns it.
 * Data goes out at once in Write, while times wait until Close. A failed write is remembered, so
 * Close reports it too.
 */
#include <windows.h>

#include "engine/base/OutputFolder.h"

namespace vanterra {
namespace {

// wchar_t has 16 bits on Windows, so the UTF-16 units are copied one for one, surrogate pairs
// included.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Splits the 64-bit count into halves: 0x0000000200000005 gives high 2 and low 5.
FILETIME ToFiletime(FileTime ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

class WinOutputFile final : public OutputFile {
public:
    explicit WinOutputFile(HANDLE file) : m_file(file) {}
    // The result of this Close is lost; a caller that must know whether the file is complete calls
    // Close itself first.
    ~WinOutputFile() override { Close(); }
    WinOutputFile(const WinOutputFile&) = delete;
    WinOutputFile& operator=(const WinOutputFile&) = delete;

    bool Write(const void* data, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(data);
        while (m_file != INVALID_HANDLE_VALUE && count > 0) {
            // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB:
            // 2.5 GiB takes pieces of 1, 1 and 0.5 GiB when each is written whole.
            const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
            DWORD written = 0;
            // A success that wrote nothing counts as a failure, or the loop would never end.
            if (!WriteFile(m_file, bytes, chunk, &written, nullptr) || written == 0) return m_ok = false;
            bytes += written;
            count -= written;
        }
        return m_file != INVALID_HANDLE_VALUE;
    }

    // Only stores the times; true means that the file is still open, not that they were set.
    bool SetTimes(const FileTimes& times) override {
        m_times = times;
        m_haveTimes = true;
        return m_file != INVALID_HANDLE_VALUE;
    }

    bool Close() override {
        // A repeated Close changes nothing and returns the first one's result, which also makes
        // the destructor's call harmless.
        if (m_file == INVALID_HANDLE_VALUE) return m_ok;
        // Times go on last, so that no write after them moves the modification time.
        if (m_haveTimes) {
            const FILETIME c = ToFiletime(m_times.creation);
            const FILETIME a = ToFiletime(m_times.access);
            const FILETIME m = ToFiletime(m_times.modification);
            // A null pointer leaves that time as it is, so a time of 0 means not given.
            if (!SetFileTime(m_file, m_times.creation ? &c : nullptr, m_times.access ? &a : nullptr,
                             m_times.modification ? &m : nullptr))
                m_ok = false;
        }
        if (!CloseHandle(m_file)) m_ok = false;
        m_file = INVALID_HANDLE_VALUE;
        return m_ok;
    }

private:
    HANDLE m_file;
    bool m_ok = true;
    bool m_haveTimes = false;
    FileTimes m_times;
};

class WinOutputFolder final : public OutputFolder {
public:
    // A folder that already exists counts as made; a file of that name makes the call fail. `made`
    // is written on success alone.
    bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return false;
        const std::u16string path = JoinPath(parent, name);
        if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
            const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
            if (GetLastError() != ERROR_ALREADY_EXISTS && attributes == INVALID_FILE_ATTRIBUTES) return false;
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        }
        made = path;
        return true;
    }

    std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                           std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return nullptr;
        const std::u16string path = JoinPath(parent, name);
        // CREATE_ALWAYS empties an existing file of this name, so a caller that wants to keep it
        // asks Exists first. Others may read the file while it is written, but not write to it.
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        made = path;
        return std::make_unique<WinOutputFile>(file);
    }

    // True for a file and for a folder alike.
    bool Exists(const std::u16string& parent, std::u16string_view name) override {
        return GetFileAttributesW(Wide(JoinPath(parent, name)).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

}  // namespace

std::unique_ptr<OutputFolder> SystemOutputFolder() { return std::make_unique<WinOutputFolder>(); }

}  // namespace vanterra
