#pragma once
// Patches of single fields in the catalog of a real HFS+ image, for the damaged shapes no tool
// makes: a folder turned into its own descendant's child, a size past the volume.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/hfsplus/HfsBTreeHeader.h"
#include "engine/fs/hfsplus/HfsNodeView.h"
#include "engine/fs/hfsplus/HfsVolumeHeader.h"

namespace vanterra::test {

// The volume offset of the key of the first catalog record named `name` (of the given record
// type), found along the leaf chain of a catalog that lies in one extent; -1 when none.
inline std::int64_t HfsRecordOffset(const std::vector<std::uint8_t>& image, std::u16string_view name, std::uint16_t type) {
    if (image.size() < 1536) return -1;
    const ByteView all(image.data(), image.size());
    const HfsVolumeHeader header = HfsVolumeHeader::Decode(all.Sub(1024, 512));
    if (!header.Valid() || header.catalogFile.extents.empty()) return -1;
    const std::size_t start = std::size_t{header.catalogFile.extents[0].startBlock} * header.blockSize;
    const HfsBTreeHeader tree = HfsBTreeHeader::Decode(all.Sub(start, 512));
    std::uint32_t node = tree.firstLeafNode;
    for (std::uint32_t steps = 0; node != 0 && steps < tree.totalNodes; ++steps) {
        const std::size_t at = start + std::size_t{node} * tree.nodeSize;
        const HfsNodeView view(all.Sub(at, tree.nodeSize));
        const auto offsets = view.RecordOffsets();
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const ByteView r = view.Record(offsets, i);
            const std::size_t units = r.Be16(6);
            if (units != name.size() || !r.Has(8, 2 * units)) continue;
            bool same = true;
            for (std::size_t k = 0; k < units; ++k) same = same && r.Be16(8 + 2 * k) == name[k];
            if (same && r.Be16(2 + r.Be16(0)) == type) return static_cast<std::int64_t>(at + offsets[i]);
        }
        node = view.FLink();
    }
    return -1;
}

// hfs.img: folder "deep" made a child of its own descendant "c".
inline void LoopInTheTreeOfHfs(std::vector<std::uint8_t>& image) {
    const std::int64_t deep = HfsRecordOffset(image, u"deep", 1);
    const std::int64_t c = HfsRecordOffset(image, u"c", 1);
    if (deep < 0 || c < 0) return;
    const ByteView all(image.data(), image.size());
    const auto cKey = static_cast<std::size_t>(c);
    const std::uint32_t cCnid = all.Be32(cKey + 2 + all.Be16(cKey) + 8);
    StoreBe(&image[static_cast<std::size_t>(deep) + 2], cCnid, 4);
}

// hfs.img: "big3m.bin" claims 2^40 bytes in 2^32 - 1 blocks.
inline void SizePastTheVolumeOfHfs(std::vector<std::uint8_t>& image) {
    const std::int64_t key = HfsRecordOffset(image, u"big3m.bin", 2);
    if (key < 0) return;
    const auto at = static_cast<std::size_t>(key);
    const std::size_t body = at + 2 + ByteView(image.data(), image.size()).Be16(at);
    StoreBe(&image[body + 88], std::uint64_t{1} << 40, 8);
    StoreBe(&image[body + 100], 0xFFFFFFFFu, 4);
}

}  // namespace vanterra::test
