#pragma once
// One record of a catalog leaf over its bytes: the key (keyLength, parentID, name in UTF-16
// big-endian) and the folder, file or thread record after it. Checked as decoded: the key's
// length must be 6 + 2 x the name's (at most 255 units) and the record of its type must fit
// in the bytes the node gives it.

#include <cstdint>

#include "engine/base/ByteView.h"
#include "engine/fs/hfsplus/HfsCatalogRecord.h"

namespace vanterra {

class HfsCatalogRecordView {
public:
    // Invalid: the key fails its checks. Other: a sound key before a record of no known type,
    // or one cut short.
    enum class Kind { Invalid, Other, Folder, File, Thread };
    static constexpr std::size_t kFolderSize = 88;
    static constexpr std::size_t kFileSize = 248;

    explicit HfsCatalogRecordView(ByteView record);

    Kind GetKind() const { return m_kind; }
    // A folder or file with a name: its fields into `out` (the links and node position are the
    // caller's). False for threads, bad records and empty names.
    bool Fill(HfsCatalogRecord& out) const;

private:
    ByteView m_bytes;
    ByteView m_body;  // the record after the key
    Kind m_kind = Kind::Invalid;
};

// The deep scan's leaf test: a plausible leaf (HfsNodeView::PlausibleLeaf) whose every record
// has a catalog key, so extents and attributes leaves do not pass, while a damaged record
// does not cost the others of its node.
bool IsCatalogLeaf(ByteView node);

}  // namespace vanterra
