// Takes arbitrary bytes as one HFS+ B-tree node (its size the largest power of two from 512 to
// 32768 the input holds): the record offsets, every record as a catalog record and as an
// extents-overflow record, and the deep scan's leaf test. No record may reach past the node or
// into its offset table.
#include <cstddef>
#include <cstdint>

#include "engine/fs/hfsplus/HfsCatalogRecordView.h"
#include "engine/fs/hfsplus/HfsNodeView.h"
#include "engine/fs/hfsplus/HfsOverflowRecordView.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t nodeSize = 32768;
    while (nodeSize > size && nodeSize > 512) nodeSize /= 2;
    if (size < nodeSize) return 0;
    const vanterra::ByteView node(data, nodeSize);
    const vanterra::HfsNodeView view(node);
    const auto offsets = view.RecordOffsets();
    const std::size_t table = nodeSize - 2 * (std::size_t{view.NumRecords()} + 1);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const vanterra::ByteView record = view.Record(offsets, i);
        if (record.size() != 0 && (record.data() < data + 14 || record.data() + record.size() > data + table))
            __builtin_trap();
        vanterra::HfsCatalogRecord out;
        if (vanterra::HfsCatalogRecordView(record).Fill(out) && (out.name.empty() || out.name.size() > 255))
            __builtin_trap();
        const vanterra::HfsOverflowRecordView overflow(record);
        if (overflow.Valid() && overflow.Entry().extents.size() > 8) __builtin_trap();
    }
    vanterra::IsCatalogLeaf(node);
    return 0;
}
