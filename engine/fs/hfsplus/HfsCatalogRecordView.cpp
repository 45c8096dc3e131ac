/*
 * Sorts a catalog leaf's records by kind and copies out folders and files. The constructor checks
 * key and length once, Fill relies on the kind it set, and IsCatalogLeaf builds a view of each
 * record to tell catalog leaves from other nodes.
 */
#include "engine/fs/hfsplus/HfsCatalogRecordView.h"

#include "engine/fs/hfsplus/HfsForkData.h"
#include "engine/fs/hfsplus/HfsNodeView.h"

namespace vanterra {
namespace {

constexpr std::size_t kMaxNameUnits = 255;

}  // namespace

HfsCatalogRecordView::HfsCatalogRecordView(ByteView record) : m_bytes(record) {
    if (!record.Has(0, 8)) return;
    const std::size_t keyLength = record.Be16(0);
    const std::size_t nameUnits = record.Be16(6);
    // keyLength leaves out its own two bytes: a 5-unit name needs 4 + 2 + 10 = 16, and the body
    // then starts at byte 18.
    if (nameUnits > kMaxNameUnits || keyLength != 6 + 2 * nameUnits) return;
    if (!record.Has(2 + keyLength, 2)) return;
    m_body = record.Sub(2 + keyLength);
    // The key is sound from here on, so a body too short for its type stays Other and does not
    // make IsCatalogLeaf refuse the node.
    m_kind = Kind::Other;
    switch (m_body.Be16(0)) {
    case 1:
        if (m_body.size() >= kFolderSize) m_kind = Kind::Folder;
        break;
    case 2:
        if (m_body.size() >= kFileSize) m_kind = Kind::File;
        break;
    case 3:
    case 4: {
        const std::size_t threadUnits = m_body.Be16(8);
        if (threadUnits <= kMaxNameUnits && m_body.Has(10, 2 * threadUnits)) m_kind = Kind::Thread;
        break;
    }
    default:
        break;
    }
}

bool HfsCatalogRecordView::Fill(HfsCatalogRecord& out) const {
    if (m_kind != Kind::Folder && m_kind != Kind::File) return false;
    const std::size_t nameUnits = m_bytes.Be16(6);
    if (nameUnits == 0) return false;
    out.name.resize(nameUnits);
    for (std::size_t i = 0; i < nameUnits; ++i) out.name[i] = static_cast<char16_t>(m_bytes.Be16(8 + 2 * i));
    out.parent = m_bytes.Be32(2);
    out.type = m_kind == Kind::Folder ? 1 : 2;
    out.cnid = m_body.Be32(8);
    out.createDate = m_body.Be32(12);
    out.contentModDate = m_body.Be32(16);
    out.accessDate = m_body.Be32(24);
    out.fileMode = m_body.Be16(42);
    // Reset for folders too, so that an `out` reused after a file keeps none of that file's fork
    // values.
    out.logicalSize = 0;
    out.totalBlocks = 0;
    out.extents.clear();
    if (m_kind == Kind::File) {
        // Bytes 88 to 167 lie within the 248 that the constructor required for Kind::File.
        const HfsForkData data = HfsForkData::Decode(m_body.Sub(88, HfsForkData::kSize));
        out.logicalSize = data.logicalSize;
        out.totalBlocks = data.totalBlocks;
        out.extents = data.extents;
    }
    return true;
}

bool IsCatalogLeaf(ByteView node) {
    const HfsNodeView view(node);
    if (!view.PlausibleLeaf()) return false;
    const std::vector<std::uint16_t> offsets = view.RecordOffsets();
    // Fewer offsets than the node's stated records means its offset table cannot be relied on, so
    // the whole node is refused.
    if (offsets.size() != view.NumRecords()) return false;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        if (HfsCatalogRecordView(view.Record(offsets, i)).GetKind() == HfsCatalogRecordView::Kind::Invalid) return false;
    return true;
}

}  // namespace vanterra
