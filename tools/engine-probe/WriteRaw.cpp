/*
 * Writes the disk held in an image to a sparse raw file. DiskPieces::Stored picks the pieces worth
 * reading, and the reading threads pass them to a lambda that writes only the runs of non-zero
 * blocks. A final ftruncate sets the full length, so everything skipped reads back as zeros. The
 * threads share the descriptor and one atomic failure flag.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>

#include "Commands.h"
#include "ProbeImage.h"

namespace probe {
namespace {

// The unit of zero detection: a block with a single non-zero byte is written whole.
constexpr std::size_t kBlock = 4096;

}  // namespace

int RunWriteRaw(const std::vector<std::string>& args) {
    ImageOptions options;
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (TakeImageOption(args, i, options, error)) {
            if (!error.empty()) {
                std::cerr << "engine-probe write-raw: " << error << '\n';
                return kExitUsage;
            }
        } else if (!args[i].starts_with("--") && options.path.empty()) {
            options.path = args[i];
        } else if (!args[i].starts_with("--") && out.empty()) {
            out = args[i];
        } else {
            std::cerr << "engine-probe write-raw: unexpected " << args[i] << '\n';
            return kExitUsage;
        }
    }
    if (options.path.empty() || out.empty()) {
        std::cerr << "engine-probe write-raw: needs IMAGE and OUT\n";
        return kExitUsage;
    }
    const auto reader = OpenImage(options);
    if (!reader) return kExitNoImage;

    // Opened only after the image has been, so an image that does not open leaves an existing OUT
    // untouched.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::cerr << "engine-probe write-raw: cannot create " << out << ": " << std::strerror(errno) << '\n';
        return kExitWriteFailed;
    }
    const std::uint64_t bytes = reader->TotalSectors() * 512;
    // pwrite is positional, so the reading threads write their pieces themselves.
    std::atomic<bool> written{true};
    const bool allRead = ReadWholeDiskInParallel(*reader, DiskPieces::Stored(*reader, bytes), [&](const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
        // Runs of non-zero blocks go out in one write; zero blocks stay holes.
        auto write = [&](std::size_t from, std::size_t to) {
            const std::size_t length = to - from;
            // A short write counts as a failure too; it is not resumed.
            if (::pwrite(fd, data + from, length, static_cast<off_t>(offset + from)) != static_cast<ssize_t>(length))
                written = false;
        };
        // runStart == size means no run is open. In a 12288-byte piece whose first block alone is
        // zero, the run opens at 4096 and is written as 4096 to 12288 after the loop.
        std::size_t runStart = size;
        for (std::size_t at = 0; at < size; at += kBlock) {
            const bool zero = AllZero(data + at, std::min(kBlock, size - at));
            if (!zero && runStart == size) runStart = at;
            if (zero && runStart != size) {
                write(runStart, at);
                runStart = size;
            }
        }
        if (runStart != size) write(runStart, size);
    });
    // Needed when the disk ends in a hole: pwrite extends the file only as far as the last data
    // written.
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) written = false;
    if (::close(fd) != 0) written = false;
    // A write failure takes precedence over a failed read in the exit code.
    if (!written) {
        std::cerr << "engine-probe write-raw: cannot write " << out << '\n';
        return kExitWriteFailed;
    }
    return allRead ? kExitOk : kExitReadFailed;
}

}  // namespace probe
