#pragma once
// One HFS+ B-tree node over its bytes: the 14-byte descriptor and the record offsets, which
// are stored backwards from the node's end (the last two bytes hold record 0's).

#include <cstdint>
#include <vector>

#include "engine/base/ByteView.h"

namespace vanterra {

class HfsNodeView {
public:
    static constexpr std::int8_t kLeaf = -1;
    static constexpr std::int8_t kIndex = 0;
    static constexpr std::int8_t kHeader = 1;
    static constexpr std::int8_t kMap = 2;
    static constexpr std::size_t kDescriptorSize = 14;

    explicit HfsNodeView(ByteView node) : m_node(node) {}

    std::uint32_t FLink() const { return m_node.Be32(0); }
    std::uint32_t BLink() const { return m_node.Be32(4); }
    std::int8_t Kind() const { return static_cast<std::int8_t>(m_node.U8(8)); }
    std::uint8_t Height() const { return m_node.U8(9); }
    std::uint16_t NumRecords() const { return m_node.Be16(10); }
    bool KnownKind() const { return Kind() >= kLeaf && Kind() <= kMap; }

    // The offsets of the records, record 0 first. Record 0 must sit right after the
    // descriptor and each offset above the one before and below the offset table; the list
    // ends at the first that is not. Empty when the table does not fit in the node.
    std::vector<std::uint16_t> RecordOffsets() const;
    // Record i of `offsets` (RecordOffsets()): up to the next record, the last one up to the
    // offset table.
    ByteView Record(const std::vector<std::uint16_t>& offsets, std::size_t i) const;

    // The deep scan's test of a catalog leaf at the start of a block: a leaf of height above
    // 0, 1 to 999 records, record 0 at 14.
    bool PlausibleLeaf() const;

private:
    std::size_t TableStart() const { return m_node.size() - 2 * (std::size_t{NumRecords()} + 1); }

    ByteView m_node;
};

}  // namespace vanterra
