/*
 * Creates the export's output file and appends to it through POSIX calls, turning errno into the
 * codes the export tells apart. The maker hands a new descriptor to a PosixExportFile, which owns
 * it until Discard or the destructor closes it. Write and AppendZeros share the descriptor's
 * position and both leave it at the end of the file. ProbeFreeSpace must run before them, because
 * it finishes by cutting the file to nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "engine/base/Utf16.h"
#include "engine/disk/ExportOutput.h"

namespace vanterra {
namespace {

std::uint32_t ErrorCode(int error) {
    // An exceeded quota or file size limit is reported as a full disk too; codes not grouped here
    // pass through unchanged.
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) return kErrorDiskFull;
    if (error == EACCES || error == EPERM || error == EROFS) return kErrorAccessDenied;
    return static_cast<std::uint32_t>(error);
}

class PosixExportFile final : public ExportFile {
public:
    PosixExportFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixExportFile() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    PosixExportFile(const PosixExportFile&) = delete;
    PosixExportFile& operator=(const PosixExportFile&) = delete;

    bool Write(const void* data, std::size_t count, std::uint32_t& errorCode) override {
        const auto* bytes = static_cast<const char*>(data);
        while (count > 0) {
            const ssize_t n = m_fd < 0 ? -1 : ::write(m_fd, bytes, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A zero return sets no errno, so it gets a code of its own.
                errorCode = n == 0 ? kErrorDiskFull : ErrorCode(errno);
                return false;
            }
            // A write may take only part of the data: if 60 of 100 bytes go out, the next turn
            // offers the other 40.
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool AppendZeros(std::uint64_t count, std::uint32_t& errorCode) override {
        const off_t at = m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR);
        if (at < 0) {
            errorCode = ErrorCode(m_fd < 0 ? EBADF : errno);
            return false;
        }
        // Comparing with the room left below the off_t maximum avoids overflowing the sum `at +
        // count`.
        if (count > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - at)) {
            errorCode = kErrorDiskFull;
            return false;
        }
        // The file is written front to back, so its end is where the zeros start.
        const off_t end = at + static_cast<off_t>(count);
        // ftruncate lengthens the file without moving the position. Without the seek, the next
        // Write would land at the start of the zeros instead of after them.
        if (::ftruncate(m_fd, end) != 0 || ::lseek(m_fd, end, SEEK_SET) != end) {
            errorCode = ErrorCode(errno);
            return false;
        }
        return true;
    }

    bool ProbeFreeSpace(std::uint64_t bytes, std::uint32_t& errorCode) override {
        if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            errorCode = kErrorDiskFull;
            return false;
        }
        // Neither call moves the position, so the first Write still starts at byte 0.
        if (::ftruncate(m_fd, static_cast<off_t>(bytes)) != 0 || ::ftruncate(m_fd, 0) != 0) {
            errorCode = ErrorCode(errno);
            return false;
        }
        return true;
    }

    void Discard() override {
        if (m_fd >= 0) ::close(m_fd);
        // Keeps the destructor from closing the number again, which another file may hold by then.
        m_fd = -1;
        ::unlink(m_path.c_str());
    }

private:
    int m_fd;
    std::string m_path;
};

class PosixExportFileMaker final : public IExportFileMaker {
public:
    std::unique_ptr<ExportFile> CreateNew(const std::u16string& path, Result& result,
                                          std::uint32_t& errorCode) override {
        std::string native = Utf16ToUtf8(path);
        // O_EXCL also refuses a symbolic link planted under the name.
        const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Exists is kept apart from Failed so that a caller can go on to another name.
            result = errno == EEXIST ? Result::Exists : Result::Failed;
            errorCode = ErrorCode(errno);
            return nullptr;
        }
        result = Result::Made;
        errorCode = 0;
        return std::make_unique<PosixExportFile>(fd, std::move(native));
    }
};

}  // namespace

std::unique_ptr<IExportFileMaker> SystemExportFileMaker() { return std::make_unique<PosixExportFileMaker>(); }

}  // namespace vanterra
