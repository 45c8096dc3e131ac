#include <windows.h>
#include <winioctl.h>

#include <string>

#include "engine/base/Utf16.h"
#include "engine/disk/ExportOutput.h"

namespace vanterra {
namespace {

class WinExportFile final : public ExportFile {
public:
    WinExportFile(HANDLE file, std::wstring path) : m_file(file), m_path(std::move(path)) {}
    ~WinExportFile() override { Close(); }
    WinExportFile(const WinExportFile&) = delete;
    WinExportFile& operator=(const WinExportFile&) = delete;

    bool Write(const void* data, std::size_t count, std::uint32_t& errorCode) override {
        const auto* bytes = static_cast<const char*>(data);
        while (count > 0) {
            if (m_file == INVALID_HANDLE_VALUE) {
                errorCode = ERROR_INVALID_HANDLE;
                return false;
            }
            const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
            DWORD written = 0;
            if (!WriteFile(m_file, bytes, chunk, &written, nullptr)) {
                errorCode = GetLastError();
                return false;
            }
            if (written == 0) {
                errorCode = ERROR_DISK_FULL;
                return false;
            }
            bytes += written;
            count -= written;
        }
        return true;
    }

    bool AppendZeros(std::uint64_t count, std::uint32_t& errorCode) override {
        if (m_file == INVALID_HANDLE_VALUE) {
            errorCode = ERROR_INVALID_HANDLE;
            return false;
        }
        if (count > static_cast<std::uint64_t>(INT64_MAX)) {
            errorCode = ERROR_DISK_FULL;
            return false;
        }
        // A sparse file keeps the zeros as a hole; otherwise NTFS would write them out when
        // data follows. Where the file system cannot, the moved end still reads as zeros.
        if (!m_sparseAsked) {
            DWORD returned = 0;
            DeviceIoControl(m_file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
            m_sparseAsked = true;
        }
        LARGE_INTEGER move;
        move.QuadPart = static_cast<LONGLONG>(count);
        if (!SetFilePointerEx(m_file, move, nullptr, FILE_CURRENT) || !SetEndOfFile(m_file)) {
            errorCode = GetLastError();
            return false;
        }
        return true;
    }

    // Room for what the image will hold is tested on the file itself, so no other file is ever made
    // or truncated for it.
    bool ProbeFreeSpace(std::uint64_t bytes, std::uint32_t& errorCode) override {
        if (bytes > static_cast<std::uint64_t>(INT64_MAX)) {
            errorCode = ERROR_DISK_FULL;
            return false;
        }
        LARGE_INTEGER size;
        size.QuadPart = static_cast<LONGLONG>(bytes);
        LARGE_INTEGER start{};
        const bool grown = SetFilePointerEx(m_file, size, nullptr, FILE_BEGIN) && SetEndOfFile(m_file);
        if (!grown) errorCode = GetLastError();
        const bool back = SetFilePointerEx(m_file, start, nullptr, FILE_BEGIN) && SetEndOfFile(m_file);
        if (grown && !back) errorCode = GetLastError();
        return grown && back;
    }

    void Discard() override {
        Close();
        DeleteFileW(m_path.c_str());
    }

private:
    void Close() {
        if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

    HANDLE m_file;
    std::wstring m_path;
    bool m_sparseAsked = false;
};

class WinExportFileMaker final : public IExportFileMaker {
public:
    std::unique_ptr<ExportFile> CreateNew(const std::u16string& path, Result& result,
                                          std::uint32_t& errorCode) override {
        std::wstring wide = Utf16ToWide(path);
        // CREATE_NEW never opens what is already there, so a file made after the name was
        // chosen is left alone and the next name is tried.
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            errorCode = GetLastError();
            result = errorCode == ERROR_FILE_EXISTS || errorCode == ERROR_ALREADY_EXISTS ? Result::Exists
                                                                                           : Result::Failed;
            return nullptr;
        }
        result = Result::Made;
        errorCode = 0;
        return std::make_unique<WinExportFile>(file, std::move(wide));
    }
};

}  // namespace

std::unique_ptr<IExportFileMaker> SystemExportFileMaker() { return std::make_unique<WinExportFileMaker>(); }

}  // namespace vanterra
