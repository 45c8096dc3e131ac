/*
 * Reads an opened disk image through offsets relative to a volume base, which is added to each
 * offset before the image is asked. Seek and Read share a current position, while ReadAt and RunAt
 * take their offset as an argument and leave that position alone. View makes a second reader on
 * the same image with its own position.
 */
#include "engine/disk/readWriteInterface.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vanterra {
namespace {

// A second handle on an opened image, for another thread or another volume base.
class ReaderView final : public readWriteInterface {
public:
    ReaderView(const std::shared_ptr<const DiskImage>& image, std::uint64_t totalSectors, bool acceptsEnteredSize) {
        SetImage(image, totalSectors, acceptsEnteredSize);
    }
    // A view gets its image from the constructor and cannot open another.
    bool Open(const std::u16string&) override { return false; }
};

// offset + base, or false when the sum does not fit.
bool AddBase(std::int64_t offset, std::int64_t base, std::int64_t& sum) {
    // Both tests rearrange the sum so that they cannot overflow themselves; a base of 0 always
    // fits.
    if ((base > 0 && offset > std::numeric_limits<std::int64_t>::max() - base) ||
        (base < 0 && offset < std::numeric_limits<std::int64_t>::min() - base))
        return false;
    sum = offset + base;
    return true;
}

}  // namespace

readWriteInterface::~readWriteInterface() = default;

bool readWriteInterface::Read(void* buffer, std::uint32_t count) {
    if (count == 0) return true;
    const bool complete = ReadAt(m_nCurrentOffset, buffer, count);
    // The position moves by the full count even when the read was incomplete, so a caller that
    // retries must Seek back first. It stays put if the move would overflow.
    if (m_nCurrentOffset <= std::numeric_limits<std::int64_t>::max() - count) m_nCurrentOffset += count;
    // The position has been consumed; the next Seek tells about the next byte.
    m_bAllocated = true;
    return complete;
}

// The offset is stored before it is checked, so after a false return the next Read still starts
// there. A failed Seek leaves m_bAllocated unchanged. The origin is ignored: offsets count from
// the volume base.
bool readWriteInterface::Seek(std::int64_t offset, std::uint32_t /*origin*/) {
    m_nCurrentOffset = offset;
    std::int64_t absolute = 0;
    if (!m_image || !AddBase(offset, m_nVolumeBase, absolute) || absolute < 0 ||
        static_cast<std::uint64_t>(absolute) >= m_image->Size())
        return false;
    m_bAllocated = m_image->IsStored(absolute);
    return true;
}

bool readWriteInterface::ReadAt(std::int64_t offsetInVolume, void* buffer, std::size_t count) const {
    if (count == 0) return true;
    std::int64_t absolute = 0;
    if (!m_image || !AddBase(offsetInVolume, m_nVolumeBase, absolute)) {
        // The buffer is zeroed so that a caller who ignores the result does not use stale bytes.
        std::memset(buffer, 0, count);
        return false;
    }
    return m_image->Read(absolute, buffer, count);
}

DiskRun readWriteInterface::RunAt(std::int64_t offsetInVolume, std::uint64_t count) const {
    DiskRun outside;
    outside.kind = DiskRun::Kind::Unreadable;
    outside.length = count;
    std::int64_t absolute = 0;
    if (!m_image || !AddBase(offsetInVolume, m_nVolumeBase, absolute)) return outside;
    // For a negative position the run stops at sector 0, so -100 gives at most 100 bytes. The
    // length adds 1 before negating because the smallest 64-bit value has no positive counterpart.
    if (absolute >= 0) return m_image->RunAt(static_cast<std::uint64_t>(absolute), count);
    // Up to the disk's start.
    outside.length = std::min(count, static_cast<std::uint64_t>(-(absolute + 1)) + 1);
    return outside;
}

// Base and file size are copied, but the current position is not, so Seek before the first Read.
std::unique_ptr<readWriteInterface> readWriteInterface::View() const {
    auto view = std::make_unique<ReaderView>(m_image, m_totalSectors, m_acceptsEnteredSize);
    view->m_nVolumeBase = m_nVolumeBase;
    view->m_nFileSize = m_nFileSize;
    return view;
}

void readWriteInterface::SetImage(std::shared_ptr<const DiskImage> image, std::uint64_t totalSectors,
                                  bool acceptsEnteredSize) {
    m_image = std::move(image);
    m_totalSectors = totalSectors;
    m_acceptsEnteredSize = acceptsEnteredSize;
}

std::uint64_t EffectiveTotalSectors(const readWriteInterface& reader, std::uint64_t enteredSizeSectors) {
    // An entered size of 0 means none was given.
    if (enteredSizeSectors != 0 && reader.AcceptsEnteredSize()) return enteredSizeSectors;
    return reader.TotalSectors();
}

}  // namespace vanterra
