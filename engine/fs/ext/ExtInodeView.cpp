/*
 * Reads inode fields straight from the bytes handed to Decode, which must succeed first and whose
 * bytes must outlive the view. Time widens the stored seconds with the extra field where HasExtra
 * finds that field inside the inode. InlineDataTail skips the same extra area to reach the
 * attribute list behind it.
 */
#include "engine/fs/ext/ExtInodeView.h"

#include "engine/fs/ext/ExtInode.h"

namespace vanterra {
namespace {

constexpr std::size_t kGoodOldInodeSize = 128;
constexpr std::uint32_t kXattrMagic = 0xEA020000;
constexpr std::uint8_t kXattrIndexSystem = 7;

}  // namespace

bool ExtInodeView::Decode(ByteView bytes) {
    if (!bytes.Has(0, kGoodOldInodeSize)) return false;
    m_bytes = bytes;
    return true;
}

bool ExtInodeView::FastSymlink() const {
    return (Mode() & kExtModeTypeMask) == kExtModeSymlink && Size() < kExtBlockArraySize &&
           (Flags() & (kExtFlagExtents | kExtFlagInlineData)) == 0;
}

bool ExtInodeView::HasExtra(std::size_t extraAt) const {
    if (m_bytes.size() <= kGoodOldInodeSize) return false;
    const std::size_t extraSize = m_bytes.Le16(kGoodOldInodeSize);
    // The 16-bit length at byte 128 counts from there: with 28, fields up to byte 156 exist, so
    // the one at 0x8C, ending at 144, is present.
    return extraAt + 4 <= kGoodOldInodeSize + extraSize && m_bytes.Has(extraAt, 4);
}

FileTime ExtInodeView::Time(std::size_t secondsAt, std::size_t extraAt) const {
    std::int64_t seconds = static_cast<std::int32_t>(m_bytes.Le32(secondsAt));
    std::uint32_t nanoseconds = 0;
    if (HasExtra(extraAt)) {
        const std::uint32_t extra = m_bytes.Le32(extraAt);
        // The low two bits add multiples of 2^32 to the signed seconds: -1 with epoch 1 becomes
        // 4294967295.
        seconds += static_cast<std::int64_t>(extra & 3) << 32;
        nanoseconds = extra >> 2;
        if (nanoseconds > 999'999'999) nanoseconds = 0;
    }
    FileTime ticks = 0;
    if (!UnixSecondsToFileTime(seconds, ticks)) return 0;
    return ticks + nanoseconds / 100;
}

ByteView ExtInodeView::InlineDataTail() const {
    if (m_bytes.size() <= kGoodOldInodeSize) return {};
    const std::size_t start = kGoodOldInodeSize + m_bytes.Le16(kGoodOldInodeSize);
    if (!m_bytes.Has(start, 4) || m_bytes.Le32(start) != kXattrMagic) return {};
    const std::size_t first = start + 4;
    // Value offsets count from the first entry, so both entries and values are read through this
    // one view.
    const ByteView area = m_bytes.Sub(first);
    // Entries: name length, name index, value offset (from the first entry), value inode,
    // value size, hash, name; each padded to 4 bytes; four zero bytes end the list.
    for (std::size_t at = 0; area.Has(at, 16) && area.Le32(at) != 0;) {
        const std::size_t nameLength = area.U8(at);
        const std::uint8_t nameIndex = area.U8(at + 1);
        const std::size_t valueOffset = area.Le16(at + 2);
        const std::uint32_t valueInode = area.Le32(at + 4);
        const std::size_t valueSize = area.Le32(at + 8);
        if (!area.Has(at + 16, nameLength)) return {};
        if (nameIndex == kXattrIndexSystem && nameLength == 4 && area.Matches(at + 16, "data") && valueInode == 0)
            return area.Has(valueOffset, valueSize) ? area.Sub(valueOffset, valueSize) : ByteView{};
        // A 4-byte name makes an entry of 20 bytes, a 5-byte name one of 24.
        at += (16 + nameLength + 3) & ~std::size_t{3};
    }
    return {};
}

}  // namespace vanterra
