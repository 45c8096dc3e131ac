/*
 * Opens a file through POSIX calls and serves it as a ByteSource. OpenReadOnlyFile checks the
 * descriptor and passes it to a PosixFileSource, which then owns it and closes it when destroyed.
 * The size is taken once at opening, so Size() does not follow later growth.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/ByteSource.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

class PosixFileSource final : public ByteSource {
public:
    PosixFileSource(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    ~PosixFileSource() override { ::close(m_fd); }
    // A copy would close the same descriptor twice.
    PosixFileSource(const PosixFileSource&) = delete;
    PosixFileSource& operator=(const PosixFileSource&) = delete;

    std::uint64_t Size() const override { return m_size; }

    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            // pread may return less than asked, so the loop continues until the count is met, the
            // file ends or an error occurs.
            const ssize_t n = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int m_fd;
    std::uint64_t m_size;
};

}  // namespace

std::unique_ptr<ByteSource> OpenReadOnlyFile(const std::u16string& path, std::u16string* error) {
    const std::string native = Utf16ToUtf8(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // Saved before close() can overwrite errno. A directory opens and stats without error, so
        // its code is supplied here.
        const int code = fd < 0 ? errno : (S_ISDIR(info.st_mode) ? EISDIR : errno);
        if (fd >= 0) ::close(fd);
        if (error) *error = Utf8ToUtf16(std::strerror(code));
        return nullptr;
    }
    return std::make_unique<PosixFileSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace vanterra
