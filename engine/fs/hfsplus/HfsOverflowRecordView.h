#pragma once
// One record of an extents-overflow leaf over its bytes: the key (keyLength 10, forkType,
// pad, fileID, startBlock) and the eight extents after it.

#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/fs/hfsplus/HfsCatalogRecord.h"

namespace vanterra {

class HfsOverflowRecordView {
public:
    static constexpr std::size_t kSize = 12 + 64;
    static constexpr std::uint8_t kDataFork = 0;

    explicit HfsOverflowRecordView(ByteView record) : m_bytes(record) {}

    // A key of its fixed length with the whole record inside the bytes.
    bool Valid() const { return m_bytes.Has(0, kSize) && m_bytes.Be16(0) == 10; }
    std::uint8_t ForkType() const { return m_bytes.U8(2); }
    std::uint32_t FileId() const { return m_bytes.Be32(4); }
    std::uint32_t StartBlock() const { return m_bytes.Be32(8); }
    // The record with its extents; the node position is the caller's.
    HfsOverflowEntry Entry() const;

private:
    ByteView m_bytes;
};

}  // namespace vanterra
