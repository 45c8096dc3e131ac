#pragma once
// The image options every engine-probe subcommand takes, mapped onto the reader choice the
// image page makes, and the reading of a whole disk in 1 MiB requests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/readWriteInterface.h"

namespace probe {

// Exit codes shared by the subcommands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoImage = 1;
inline constexpr int kExitReadFailed = 2;
inline constexpr int kExitWriteFailed = 3;  // write-raw only
inline constexpr int kExitPartial = 4;      // carve: the bound on found files ended the scan
inline constexpr int kExitUsage = 64;

struct ImageOptions {
    std::string path;
    // No --kind leaves the kind to the file's signature.
    vanterra::DiskReaderChoice choice{vanterra::kImagePageId, vanterra::ImageKind::None, false, false, u"SPARSE"};
};

// Takes args[i] (and its value) when it is an image option; sets `error` for a bad value.
bool TakeImageOption(const std::vector<std::string>& args, std::size_t& i, ImageOptions& options, std::string& error);

// The opened reader, or null after telling stderr why (the reader's own messages included). The
// file's signature decides the reader as on the image page; stderr says when the options could
// not apply, and a file that is no disk image is not opened.
std::unique_ptr<vanterra::readWriteInterface> OpenImage(const ImageOptions& options);

using PieceConsumer = std::function<void(const std::uint8_t* data, std::size_t size, std::uint64_t offset)>;

// The 1 MiB pieces of the disk's first bytes that a command reads, as runs of piece numbers.
class DiskPieces {
public:
    // Every piece of the first `bytes` bytes.
    static DiskPieces All(std::uint64_t bytes);
    // Only the pieces that hold bytes the image stores, found by following the image's map run
    // by run: a disk that claims far more than it holds costs what it holds. Holes read as
    // zeros and are left out; bytes the image cannot read are left out and make Complete()
    // false.
    static DiskPieces Stored(const vanterra::readWriteInterface& reader, std::uint64_t bytes);

    std::uint64_t Count() const { return m_count; }
    std::uint64_t Offset(std::uint64_t index) const;
    std::size_t Size(std::uint64_t index) const;
    // False when some bytes were left out because they cannot be read.
    bool Complete() const { return m_complete; }

private:
    void Add(std::uint64_t first, std::uint64_t end);

    std::uint64_t m_bytes = 0;
    std::uint64_t m_count = 0;
    bool m_complete = true;
    // Runs of pieces [first, end), and the count of pieces before each run.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_runs;
    std::vector<std::uint64_t> m_before;
};

// Both read `pieces` through ReadAt, on several threads, and return false when any request
// reported false or the set left out bytes that cannot be read. The first hands the pieces to
// `consume` in disk order on the calling thread; the second on the reading threads, in any
// order and at the same time.
bool ReadWholeDiskInOrder(const vanterra::readWriteInterface& reader, const DiskPieces& pieces,
                          const PieceConsumer& consume);
bool ReadWholeDiskInParallel(const vanterra::readWriteInterface& reader, const DiskPieces& pieces,
                             const PieceConsumer& consume);

// Whether `size` bytes at `data` are all zero.
bool AllZero(const std::uint8_t* data, std::size_t size);

bool ParseInt64(const std::string& text, std::int64_t& value);

}  // namespace probe
