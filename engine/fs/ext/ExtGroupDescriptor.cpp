/*
 * Decodes a group descriptor, taking the upper halves of the table's block number and the unused
 * count from descriptors of 64 bytes or more.
 */
#include "engine/fs/ext/ExtGroupDescriptor.h"

namespace vanterra {

bool ExtGroupDescriptor::Decode(ByteView b, std::uint32_t size) {
    if (size < 32 || !b.Has(0, size)) return false;
    inodeTable = b.Le32(8);
    flags = b.Le16(18);
    itableUnused = b.Le16(28);
    if (size >= 64) {
        inodeTable |= std::uint64_t{b.Le32(40)} << 32;
        itableUnused |= std::uint32_t{b.Le16(50)} << 16;
    }
    return true;
}

}  // namespace vanterra
