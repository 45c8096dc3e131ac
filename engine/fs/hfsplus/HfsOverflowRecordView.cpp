/*
 * Copies a record's key fields and extents from their fixed offsets, leaving the Valid() test to
 * be made by the caller.
 */
#include "engine/fs/hfsplus/HfsOverflowRecordView.h"

#include "engine/fs/hfsplus/HfsForkData.h"

namespace vanterra {

HfsOverflowEntry HfsOverflowRecordView::Entry() const {
    HfsOverflowEntry e;
    e.keyLength = m_bytes.Be16(0);
    e.forkType = ForkType();
    e.pad = m_bytes.U8(3);
    e.startBlock = StartBlock();
    e.extents = DecodeExtentList(m_bytes.Sub(12, 64));
    return e;
}

}  // namespace vanterra
