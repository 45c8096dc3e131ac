#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>

#include "Commands.h"
#include "ProbeImage.h"
#include "Sha256.h"

namespace probe {
namespace {

// --no-hash counts the 4 KiB blocks that hold any data, which touches every byte; --blocks
// hashes those blocks with their offsets.
constexpr std::size_t kDataBlock = 4096;

enum class Output { Sha256, BlockDigest, DataBlocks };

// The block digest (tools/fixtures/sectors.py blocks makes the same of a raw file): each block
// that holds a non-zero byte, in disk order, as its offset (8 bytes, little-endian) and its
// bytes. With the disk's size it pins every byte as the sha256 of the whole disk does, but
// hashes only the data, where a disk of a few GiB holding some MB costs a minute to hash whole.
void AddDataBlocks(Sha256& sha, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    for (std::size_t at = 0; at < size; at += kDataBlock) {
        const std::size_t length = std::min(kDataBlock, size - at);
        if (AllZero(data + at, length)) continue;
        std::uint8_t where[8];
        for (int i = 0; i < 8; ++i) where[i] = static_cast<std::uint8_t>((offset + at) >> (8 * i));
        sha.Update(where, sizeof where);
        sha.Update(data + at, length);
    }
}

}  // namespace

int RunDiskInfo(const std::vector<std::string>& args) {
    ImageOptions options;
    Output output = Output::Sha256;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (TakeImageOption(args, i, options, error)) {
            if (!error.empty()) {
                std::cerr << "engine-probe disk-info: " << error << '\n';
                return kExitUsage;
            }
        } else if (args[i] == "--no-hash") {
            output = Output::DataBlocks;
        } else if (args[i] == "--blocks") {
            output = Output::BlockDigest;
        } else if (options.path.empty() && !args[i].starts_with("--")) {
            options.path = args[i];
        } else {
            std::cerr << "engine-probe disk-info: unexpected " << args[i] << '\n';
            return kExitUsage;
        }
    }
    if (options.path.empty()) {
        std::cerr << "engine-probe disk-info: no IMAGE\n";
        return kExitUsage;
    }
    const auto reader = OpenImage(options);
    if (!reader) return kExitNoImage;

    const std::uint64_t total = reader->TotalSectors();
    // The hash covers every byte, holes too, so its cost is the disk's size; the digest and the
    // count need only the pieces that hold stored bytes.
    const DiskPieces pieces =
        output == Output::Sha256 ? DiskPieces::All(total * 512) : DiskPieces::Stored(*reader, total * 512);
    Sha256 sha;
    std::atomic<std::uint64_t> stored{0};
    bool allRead = false;
    switch (output) {
    case Output::Sha256:
        allRead = ReadWholeDiskInOrder(*reader, pieces, [&](const std::uint8_t* data, std::size_t size, std::uint64_t) {
            sha.Update(data, size);
        });
        break;
    case Output::BlockDigest:
        allRead = ReadWholeDiskInOrder(*reader, pieces, [&](const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
            AddDataBlocks(sha, data, size, offset);
        });
        break;
    case Output::DataBlocks:
        allRead = ReadWholeDiskInParallel(*reader, pieces, [&](const std::uint8_t* data, std::size_t size, std::uint64_t) {
            std::uint64_t count = 0;
            for (std::size_t at = 0; at < size; at += kDataBlock)
                count += AllZero(data + at, std::min(kDataBlock, size - at)) ? 0 : 1;
            stored += count;
        });
        break;
    }
    // The work done, for tests that a disk claiming more than it holds costs what it holds.
    std::cerr << "pieces_read\t" << pieces.Count() << '\n';
    std::printf("total_sectors\t%llu\n", static_cast<unsigned long long>(total));
    if (output == Output::Sha256)
        std::printf("sha256\t%s\n", sha.FinalHex().c_str());
    else if (output == Output::BlockDigest)
        std::printf("blocks\t%s\n", sha.FinalHex().c_str());
    else
        std::printf("data_blocks\t%llu\n", static_cast<unsigned long long>(stored.load()));
    if (!allRead) {
        std::cerr << "engine-probe disk-info: some bytes could not be read (read as zeros)\n";
        return kExitReadFailed;
    }
    return kExitOk;
}

}  // namespace probe
