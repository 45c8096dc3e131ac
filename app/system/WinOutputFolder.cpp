/*
 * Creates folders and files for output and writes file data through Win32. WinOutputFolder checks
 * and joins a name, makes the item through ExtendedLengthPath, and gives each new WinOutputFile a
 * copy of the time setter. A file takes its data through Write, keeps any times until Close, and
 * reports there whether everything succeeded. The final result is therefore known only after
 * Close.
 */
#include "app/system/WinOutputFolder.h"

#include <utility>
#include <vector>

namespace vanterra {
namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

FILETIME ToFiletime(FileTime ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Owns the handle. Once m_ok turns false it stays false, so Close still reports an earlier failed
// write even if later ones succeed.
class WinOutputFile final : public OutputFile {
public:
    WinOutputFile(HANDLE file, FileTimeSetter setTimes) : m_file(file), m_setTimes(std::move(setTimes)) {}
    ~WinOutputFile() override { Close(); }
    WinOutputFile(const WinOutputFile&) = delete;
    WinOutputFile& operator=(const WinOutputFile&) = delete;

    bool Write(const void* data, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(data);
        while (m_file != INVALID_HANDLE_VALUE && count > 0) {
            // WriteFile takes a 32-bit count and may write less than asked, so the loop moves on
            // by what was really written.
            const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
            DWORD written = 0;
            const BOOL done = WriteFile(m_file, bytes, chunk, &written, nullptr);
            if (!done || written == 0) {
                // A write that takes nothing has met the end of the room, as one refused for it.
                const DWORD error = done ? ERROR_DISK_FULL : GetLastError();
                m_diskFull = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
                return m_ok = false;
            }
            bytes += written;
            count -= written;
        }
        // After Close this is false, even for a count of zero.
        return m_file != INVALID_HANDLE_VALUE;
    }

    // Only stores the times; the result says whether the file is still open. A failure to apply
    // them shows in the result of Close.
    bool SetTimes(const FileTimes& times) override {
        m_times = times;
        m_haveTimes = true;
        return m_file != INVALID_HANDLE_VALUE;
    }

    bool Close() override {
        // A second Close, such as the destructor's, only repeats the stored result.
        if (m_file == INVALID_HANDLE_VALUE) return m_ok;
        // Times go on last, so that no write after them moves the modification time.
        if (m_haveTimes) {
            const FILETIME c = ToFiletime(m_times.creation);
            const FILETIME a = ToFiletime(m_times.access);
            const FILETIME m = ToFiletime(m_times.modification);
            // A zero time is passed as null and so left alone: with creation 0 and modification
            // set, only the modification time is given.
            if (!m_setTimes(m_file, m_times.creation ? &c : nullptr, m_times.access ? &a : nullptr,
                            m_times.modification ? &m : nullptr))
                m_ok = false;
        }
        if (!CloseHandle(m_file)) m_ok = false;
        // Cleared even when CloseHandle fails, so the same handle is never closed twice.
        m_file = INVALID_HANDLE_VALUE;
        return m_ok;
    }

    bool DiskFull() const override { return m_diskFull; }

private:
    HANDLE m_file;
    FileTimeSetter m_setTimes;
    bool m_ok = true;
    bool m_diskFull = false;
    bool m_haveTimes = false;
    FileTimes m_times;
};

class WinOutputFolder final : public OutputFolder {
public:
    explicit WinOutputFolder(FileTimeSetter setTimes) : m_setTimes(std::move(setTimes)) {}

    bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return false;
        const std::u16string path = JoinPath(parent, name);
        const std::wstring system = ExtendedLengthPath(path);
        if (!CreateDirectoryW(system.c_str(), nullptr)) {
            // An existing folder is taken; anything else of that name is not.
            const DWORD attributes = GetFileAttributesW(system.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
        }
        // The joined path is returned, not the extended one, so the caller can pass it back as the
        // parent of the next item.
        made = path;
        return true;
    }

    std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                         std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return nullptr;
        const std::u16string path = JoinPath(parent, name);
        // CREATE_ALWAYS empties a file that already has this name; a caller that wants to keep it
        // can ask Exists first. Others may read the file while it is being written.
        HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        made = path;
        return std::make_unique<WinOutputFile>(file, m_setTimes);
    }

    bool Exists(const std::u16string& parent, std::u16string_view name) override {
        // True for a file or a folder. An attribute query that fails for any reason counts as
        // absent.
        return GetFileAttributesW(ExtendedLengthPath(JoinPath(parent, name)).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    FileTimeSetter m_setTimes;
};

}  // namespace

// For example, C:\out\..\rec becomes \\?\C:\rec, and \\server\share\a becomes
// \\?\UNC\server\share\a.
std::wstring ExtendedLengthPath(std::u16string_view path) {
    std::wstring text = Wide(path);
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) return text;
    // A second call when the first says how long the full path is. A path the system cannot
    // make absolute is passed on as it stands, to fail or succeed as it would.
    std::vector<wchar_t> full(text.size() + MAX_PATH + 1);
    for (int round = 0; round < 2; ++round) {
        const DWORD length = GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return text;
        // On success the returned length leaves out the terminating null, so it is below the
        // buffer size; otherwise it is the size needed.
        if (length < full.size()) {
            const std::wstring absolute(full.data(), length);
            // Making a path absolute can itself yield a device path, as for NUL, which must not
            // get a second prefix.
            if (absolute.rfind(L"\\\\?\\", 0) == 0 || absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;
            // substr(2) drops the share's two leading backslashes, since the UNC prefix already
            // ends in one.
            if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
            return L"\\\\?\\" + absolute;
        }
        full.resize(length + 1);
    }
    // Reached when the path did not fit even the enlarged buffer.
    return text;
}

std::unique_ptr<OutputFolder> MakeWinOutputFolder(FileTimeSetter setTimes) {
    return std::make_unique<WinOutputFolder>(std::move(setTimes));
}

std::unique_ptr<OutputFolder> SystemOutputFolder() {
    return MakeWinOutputFolder([](HANDLE file, const FILETIME* creation, const FILETIME* access,
                                  const FILETIME* modification) {
        return SetFileTime(file, creation, access, modification);
    });
}

}  // namespace vanterra
