/*
 * Decodes the VHD footer, verifies its checksum and chooses between the copies at the end and the
 * start of a file. The checksum is computed only when the cookie is there, so checksumHolds
 * implies hasCookie.
 */
#include "engine/disk/VhdFooter.h"

namespace vanterra {

bool VhdFooter::EndsFixedDisk(std::uint64_t fileSize) const {
    // The file size is tested before the subtraction, which would wrap for a file below 512 bytes.
    return hasCookie && diskType == kFixed && fileSize >= 512 && currentSize <= fileSize - 512;
}

VhdFooter DecodeVhdFooter(ByteView bytes) {
    VhdFooter f;
    f.hasCookie = bytes.Has(0, 512) && bytes.Matches(0, "conectix");
    f.features = bytes.Be32(8);
    f.formatVersion = bytes.Be32(12);
    f.dataOffset = bytes.Be64(16);
    f.timeStamp = bytes.Be32(24);
    f.creatorApplication = bytes.Be32(28);
    f.creatorVersion = bytes.Be32(32);
    f.creatorHostOs = bytes.Be32(36);
    f.originalSize = bytes.Be64(40);
    f.currentSize = bytes.Be64(48);
    f.cylinders = bytes.Be16(56);
    f.heads = bytes.U8(58);
    f.sectorsPerTrack = bytes.U8(59);
    f.diskType = bytes.Be32(60);
    f.checksum = bytes.Be32(64);
    f.savedState = bytes.U8(84);
    if (f.hasCookie) {
        std::uint32_t sum = 0;
        // The checksum's own four bytes, 64 to 67, stay out of the sum; a sum of 0x1000 must be
        // stored as its complement 0xFFFFEFFF.
        for (std::size_t i = 0; i < 512; ++i)
            if (i < 64 || i >= 68) sum += bytes.U8(i);
        f.checksumHolds = static_cast<std::uint32_t>(~sum) == f.checksum;
    }
    return f;
}

VhdFooter ReadVhdFooter(const ByteSource& file) {
    std::uint8_t bytes[512] = {};
    const std::uint64_t size = file.Size();
    VhdFooter end;
    if (size >= sizeof bytes) end = DecodeVhdFooter(ByteView(bytes, file.ReadAt(size - sizeof bytes, bytes, sizeof bytes)));
    if (end.hasCookie && end.checksumHolds) return end;
    const VhdFooter head = DecodeVhdFooter(ByteView(bytes, file.ReadAt(0, bytes, sizeof bytes)));
    // The start's copy is taken on its cookie alone, so the result can still have checksumHolds
    // false.
    return head.hasCookie || !end.hasCookie ? head : end;
}

}  // namespace vanterra
