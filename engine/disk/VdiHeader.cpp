/*
 * Fills a VdiHeader by reading each little-endian field at its fixed byte offset in the view; no
 * value is checked against another here, so a decoded header can hold sizes and counts that
 * contradict each other.
 */
#include "engine/disk/VdiHeader.h"

namespace vanterra {

VdiHeader DecodeVdiHeader(ByteView bytes) {
    VdiHeader h;
    h.signature = bytes.Le32(64);
    h.version = bytes.Le32(68);
    h.headerSize = bytes.Le32(72);
    h.imageType = bytes.Le32(76);
    h.flags = bytes.Le32(80);
    h.blockMapOffset = bytes.Le32(340);
    h.dataOffset = bytes.Le32(344);
    h.cylinders = bytes.Le32(348);
    h.heads = bytes.Le32(352);
    h.sectors = bytes.Le32(356);
    h.sectorSize = bytes.Le32(360);
    h.diskSize = bytes.Le64(368);
    h.blockSize = bytes.Le32(376);
    h.blockExtraData = bytes.Le32(380);
    h.blocks = bytes.Le32(384);
    h.allocatedBlocks = bytes.Le32(388);
    return h;
}

}  // namespace vanterra
