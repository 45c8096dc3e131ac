// Decodes arbitrary bytes as a FAT boot sector: a block that passes its checks must describe a
// layout whose every part lies inside the volume it counts.
#include <cstddef>
#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/disk/FatBootSector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::FatBootSector b = vanterra::DecodeFatBootSector(vanterra::ByteView(data, size));
    if (!b.valid) return 0;
    const std::int64_t volume = static_cast<std::int64_t>(b.totalSectors) * b.bytesPerSector;
    if (b.clusterBytes < 512 || b.clusterBytes > 65536 || (b.clusterBytes & (b.clusterBytes - 1)) != 0)
        __builtin_trap();
    if (b.fatOffset <= 0 || b.dataOffset < b.fatOffset + b.fatBytes || b.dataOffset >= volume) __builtin_trap();
    if (b.dataClusters == 0 ||
        static_cast<std::uint64_t>(volume - b.dataOffset) / static_cast<std::uint64_t>(b.clusterBytes) != b.dataClusters)
        __builtin_trap();
    if (b.fat32 && (b.rootCluster < 2 || b.rootCluster - 2 >= b.dataClusters)) __builtin_trap();
    if (!b.fat32 && (b.rootDirBytes < 32 || b.rootDirBytes % b.bytesPerSector != 0)) __builtin_trap();
    return 0;
}
