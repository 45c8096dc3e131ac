#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>

#include "Commands.h"
#include "ProbeImage.h"
#include "Sha256.h"

namespace probe {
namespace {

// --no-hash counts the 4 KiB blocks that hold any data, which touches every byte.
constexpr std::size_t kDataBlock = 4096;

}  // namespace

int RunDiskInfo(const std::vector<std::string>& args) {
    ImageOptions options;
    bool hash = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (TakeImageOption(args, i, options, error)) {
            if (!error.empty()) {
                std::cerr << "engine-probe disk-info: " << error << '\n';
                return kExitUsage;
            }
        } else if (args[i] == "--no-hash") {
            hash = false;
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
    Sha256 sha;
    std::atomic<std::uint64_t> stored{0};
    const bool allRead =
        hash ? ReadWholeDiskInOrder(*reader, total * 512,
                                    [&](const std::uint8_t* data, std::size_t size, std::uint64_t) { sha.Update(data, size); })
             : ReadWholeDiskInParallel(*reader, total * 512, [&](const std::uint8_t* data, std::size_t size, std::uint64_t) {
                   std::uint64_t count = 0;
                   for (std::size_t at = 0; at < size; at += kDataBlock)
                       count += AllZero(data + at, std::min(kDataBlock, size - at)) ? 0 : 1;
                   stored += count;
               });
    std::printf("total_sectors\t%llu\n", static_cast<unsigned long long>(total));
    if (hash)
        std::printf("sha256\t%s\n", sha.FinalHex().c_str());
    else
        std::printf("data_blocks\t%llu\n", static_cast<unsigned long long>(stored.load()));
    if (!allRead) {
        std::cerr << "engine-probe disk-info: some bytes could not be read (read as zeros)\n";
        return kExitReadFailed;
    }
    return kExitOk;
}

}  // namespace probe
