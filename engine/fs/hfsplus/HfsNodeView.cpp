/*
 * Turns the offset table at a node's end into a list of record starts and cuts the records' bytes
 * out by it. RecordOffsets() checks the table and drops everything from the first bad offset on;
 * its list then goes into Record(), which must be called on the same node.
 */
#include "engine/fs/hfsplus/HfsNodeView.h"

namespace vanterra {

std::vector<std::uint16_t> HfsNodeView::RecordOffsets() const {
    std::vector<std::uint16_t> offsets;
    const std::size_t count = NumRecords();
    // The table holds one offset per record plus the free space's.
    if (m_node.size() < kDescriptorSize + 2 * (count + 1)) return offsets;
    const std::size_t tableStart = TableStart();
    std::size_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Slot i lies 2 * (i + 1) bytes before the end: in a 4096-byte node record 0's offset is
        // at 4094 and record 1's at 4092.
        const std::size_t offset = m_node.Be16(m_node.size() - 2 * (i + 1));
        const bool fits = i == 0 ? offset == kDescriptorSize : offset > previous;
        if (!fits || offset >= tableStart) break;
        offsets.push_back(static_cast<std::uint16_t>(offset));
        previous = offset;
    }
    return offsets;
}

ByteView HfsNodeView::Record(const std::vector<std::uint16_t>& offsets, std::size_t i) const {
    if (i >= offsets.size() || m_node.size() < kDescriptorSize + 2 * (std::size_t{NumRecords()} + 1)) return {};
    const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1] : TableStart();
    if (offsets[i] >= end) return {};
    return m_node.Sub(offsets[i], end - offsets[i]);
}

bool HfsNodeView::PlausibleLeaf() const {
    return m_node.size() >= 512 && Kind() == kLeaf && Height() != 0 && NumRecords() >= 1 && NumRecords() <= 999 &&
           m_node.Be16(m_node.size() - 2) == kDescriptorSize;
}

}  // namespace vanterra
