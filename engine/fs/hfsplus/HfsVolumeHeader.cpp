/*
 * Decodes the header's fields from fixed offsets and judges whether a volume can be read by them.
 * Input shorter than the header gives the default zeros, which Valid() refuses because signature 0
 * matches neither accepted pair.
 */
#include "engine/fs/hfsplus/HfsVolumeHeader.h"

#include <bit>

namespace vanterra {

HfsVolumeHeader HfsVolumeHeader::Decode(ByteView bytes) {
    HfsVolumeHeader h;
    if (!bytes.Has(0, kSize)) return h;
    h.signature = bytes.Be16(0);
    h.version = bytes.Be16(2);
    h.blockSize = bytes.Be32(40);
    h.totalBlocks = bytes.Be32(44);
    h.freeBlocks = bytes.Be32(48);
    h.allocationFile = HfsForkData::Decode(bytes.Sub(112, HfsForkData::kSize));
    h.extentsFile = HfsForkData::Decode(bytes.Sub(192, HfsForkData::kSize));
    h.catalogFile = HfsForkData::Decode(bytes.Sub(272, HfsForkData::kSize));
    return h;
}

bool HfsVolumeHeader::SignatureValid() const {
    return (signature == 0x482B && version == 4) || (signature == 0x4858 && version == 5);
}

bool HfsVolumeHeader::BlockSizeValid() const {
    // 4096 passes; 6144 lies in the range but has two bits set.
    return blockSize >= 512 && blockSize <= 65536 && std::has_single_bit(blockSize);
}

}  // namespace vanterra
