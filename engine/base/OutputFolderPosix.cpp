/*
 * Makes folders and files through POSIX calls, turning the engine's UTF-16 paths into UTF-8 just
 * before each one. The folder object opens a file and hands the descriptor to a file object, which
 * owns it until Close. Write and Close keep their failures in the same flags, so a caller can
 * write, set times, close, and then ask DiskFull why it failed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

bool IsNoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// Ticks are 100 ns long, so 5,000,000 left over from a whole second become 500,000,000 ns. For
// zero ticks, UTIME_OMIT makes futimens leave that time alone.
timespec ToTimespec(FileTime ticks) {
    timespec ts{};
    if (ticks == 0) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    ts.tv_sec = static_cast<time_t>(FileTimeToUnixSeconds(ticks));
    ts.tv_nsec = static_cast<long>(ticks % kTicksPerSecond * 100);
    return ts;
}

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : m_fd(fd) {}
    ~PosixOutputFile() override { Close(); }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    // write may take only part of the data: if it takes 4096 of 10000 bytes, the loop goes on with
    // the other 5904. A failure stays in m_ok, so Close reports it even if later writes succeed.
    bool Write(const void* data, std::size_t count) override {
        const auto* bytes = static_cast<const char*>(data);
        while (m_fd >= 0 && count > 0) {
            const ssize_t n = ::write(m_fd, bytes, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that takes nothing of a regular file has met the end of the room.
                m_diskFull = n == 0 || IsNoRoom(errno);
                return m_ok = false;
            }
            bytes += n;
            count -= static_cast<std::size_t>(n);
        }
        return m_fd >= 0;
    }

    bool SetTimes(const FileTimes& times) override {
        m_times = times;
        m_haveTimes = true;
        return m_fd >= 0;
    }

    bool Close() override {
        if (m_fd < 0) return m_ok;
        // Times go on last, so that no write after them moves the modification time.
        if (m_haveTimes) {
            const timespec ts[2] = {ToTimespec(m_times.access), ToTimespec(m_times.modification)};
            if (::futimens(m_fd, ts) != 0) m_ok = false;
        }
        if (::close(m_fd) != 0) {
            m_ok = false;
            // Some file systems (NFS) report the lack of room only when the file is closed.
            m_diskFull = m_diskFull || IsNoRoom(errno);
        }
        // Given up even when close failed, since the number may soon belong to another file. A
        // second Close, such as the destructor's, just returns the first result.
        m_fd = -1;
        return m_ok;
    }

    bool DiskFull() const override { return m_diskFull; }

private:
    int m_fd;
    bool m_ok = true;
    bool m_diskFull = false;
    bool m_haveTimes = false;
    FileTimes m_times;
};

class PosixOutputFolder final : public OutputFolder {
public:
    bool MakeFolder(const std::u16string& parent, std::u16string_view name, std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return false;
        const std::u16string path = JoinPath(parent, name);
        const std::string native = Utf16ToUtf8(path);
        if (::mkdir(native.c_str(), 0755) != 0) {
            // A folder that is already there counts as made. lstat does not follow links, so a
            // link to a folder is refused.
            struct stat info {};
            if (errno != EEXIST || ::lstat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
        }
        made = path;
        return true;
    }

    std::unique_ptr<OutputFile> MakeFile(const std::u16string& parent, std::u16string_view name,
                                           std::u16string& made) override {
        if (!IsPlainNameComponent(name)) return nullptr;
        const std::u16string path = JoinPath(parent, name);
        // An existing file is emptied and reused. O_NOFOLLOW makes the open fail when the last
        // part of the path is a link.
        const int fd = ::open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        made = path;
        return std::make_unique<PosixOutputFile>(fd);
    }

    bool Exists(const std::u16string& parent, std::u16string_view name) override {
        struct stat info {};
        // A link whose target is gone still exists here, and a failed lookup of any kind reads as
        // absent.
        return ::lstat(Utf16ToUtf8(JoinPath(parent, name)).c_str(), &info) == 0;
    }
};

}  // namespace

std::unique_ptr<OutputFolder> SystemOutputFolder() { return std::make_unique<PosixOutputFolder>(); }

}  // namespace vanterra
