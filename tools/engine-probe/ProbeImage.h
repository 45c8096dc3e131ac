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
    vanterra::DiskReaderChoice choice{vanterra::kImagePageId, vanterra::ImageKind::Vmdk, false, false, u"SPARSE"};
};

// Takes args[i] (and its value) when it is an image option; sets `error` for a bad value.
bool TakeImageOption(const std::vector<std::string>& args, std::size_t& i, ImageOptions& options, std::string& error);

// The opened reader, or null after telling stderr why (the reader's own messages included).
std::unique_ptr<vanterra::readWriteInterface> OpenImage(const ImageOptions& options);

using PieceConsumer = std::function<void(const std::uint8_t* data, std::size_t size, std::uint64_t offset)>;

// Both read `bytes` bytes of the disk from offset 0 in 1 MiB requests through ReadAt, on several
// threads, and return false when any request reported false. The first hands the pieces to
// `consume` in disk order on the calling thread; the second on the reading threads, in any
// order and at the same time.
bool ReadWholeDiskInOrder(const vanterra::readWriteInterface& reader, std::uint64_t bytes, const PieceConsumer& consume);
bool ReadWholeDiskInParallel(const vanterra::readWriteInterface& reader, std::uint64_t bytes,
                             const PieceConsumer& consume);

// Whether `size` bytes at `data` are all zero.
bool AllZero(const std::uint8_t* data, std::size_t size);

bool ParseInt64(const std::string& text, std::int64_t& value);

}  // namespace probe
