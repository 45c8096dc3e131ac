/*
 * Decodes the big-endian dynamic header and derives the bitmap size from its block size, which is
 * taken as stored until HasUsableBlockSize is asked.
 */
#include "engine/disk/VhdDynamicHeader.h"

namespace vanterra {

bool VhdDynamicHeader::HasUsableBlockSize() const {
    return blockSize >= 512 && (blockSize & (blockSize - 1)) == 0;
}

std::uint64_t VhdDynamicHeader::BitmapSectors() const {
    const std::uint64_t sectors = blockSize / 512;
    // Rounds up to whole sectors of 4096 bits: 4096 data sectors need 1, 4097 would need 2.
    return (sectors + 4095) / 4096;
}

VhdDynamicHeader DecodeVhdDynamicHeader(ByteView bytes) {
    VhdDynamicHeader h;
    h.hasCookie = bytes.Has(0, 1024) && bytes.Matches(0, "cxsparse");
    h.dataOffset = bytes.Be64(8);
    h.tableOffset = bytes.Be64(16);
    h.headerVersion = bytes.Be32(24);
    h.maxTableEntries = bytes.Be32(28);
    h.blockSize = bytes.Be32(32);
    h.checksum = bytes.Be32(36);
    h.parentTimeStamp = bytes.Be32(56);
    for (std::size_t i = 0; i < 256; ++i) {
        const auto unit = static_cast<char16_t>(bytes.Be16(64 + 2 * i));
        // The name ends at the first zero unit, or after 256 units when there is none.
        if (unit == 0) break;
        h.parentName.push_back(unit);
    }
    return h;
}

}  // namespace vanterra
