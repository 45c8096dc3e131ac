// Feeds arbitrary bytes to the ext superblock and group-descriptor decoders: the checks must
// hold for whatever geometry passes them.
#include <cstddef>
#include <cstdint>

#include "engine/fs/ext/ExtGroupDescriptor.h"
#include "engine/fs/ext/ExtSuperblock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vanterra::ByteView bytes(data, size);
    vanterra::ExtSuperblock sb;
    if (sb.Decode(bytes) && sb.Valid()) {
        const std::uint32_t blockSize = sb.BlockSize();
        if (blockSize < 1024 || blockSize > 65536 || sb.inodeSize > blockSize || sb.DescriptorSize() > blockSize)
            __builtin_trap();
        if (sb.GroupCount() == 0 || sb.blockGroupNr >= sb.GroupCount()) __builtin_trap();
        const std::int64_t origin = sb.VolumeOrigin(static_cast<std::int64_t>(size) * 4096);
        if (origin > static_cast<std::int64_t>(size) * 4096) __builtin_trap();
        for (std::uint64_t g = 0; g < 64; ++g) sb.GroupHasSuperblock(g);
    }
    // The bytes after the superblock as a descriptor table.
    if (size > 1024) {
        const vanterra::ByteView table = bytes.Sub(1024);
        for (const std::uint32_t descriptorSize : {32u, 64u, 128u})
            for (std::size_t at = 0; at + descriptorSize <= table.size(); at += descriptorSize) {
                vanterra::ExtGroupDescriptor d;
                if (!d.Decode(table.Sub(at, descriptorSize), descriptorSize)) __builtin_trap();
            }
    }
    return 0;
}
