// An ext file's layout: the runs its block map or extent tree gives; inline data and fast
// symlink targets from the inode itself.
#include <algorithm>
#include <cstring>

#include "engine/fs/ext/ExtBlockMap.h"
#include "engine/fs/ext/ExtExtentTree.h"
#include "engine/fs/ext/ext2Class.h"
#include "engine/fs/RunWriter.h"

namespace vanterra {
namespace {

constexpr std::u16string_view kBlanks = u" \t\r\n\v\f";

std::u16string TrimmedName(std::u16string_view name) {
    const std::size_t first = name.find_first_not_of(kBlanks);
    if (first == std::u16string_view::npos) return {};
    return std::u16string(name.substr(first, name.find_last_not_of(kBlanks) - first + 1));
}

}  // namespace

ExtFileMap ext2Class::CollectBlocks(const ExtInodeView& inode, std::uint64_t size) const {
    ExtFileMap map;
    map.blockSize = m_nBlockSize;
    map.volumeBlocks = m_superblock.blocksCount;
    map.fileBlocks = m_nBlockSize == 0 ? 0 : size / m_nBlockSize + (size % m_nBlockSize != 0 ? 1 : 0);
    map.readBlock = [this](std::uint64_t block, std::uint8_t* out) { return ReadBlock(block, out); };
    if (inode.UsesExtents())
        ExtExtentTree::Walk(inode.BlockArray(), map);
    else
        ExtBlockMap::Walk(inode.BlockArray(), map);
    return map;
}

bool ext2Class::FileLayoutOf(std::int64_t key, FileLayout& layout) const {
    const std::size_t slot = Slot(key);
    if (slot == SortedKeys::kAbsent || !m_inodes[slot].IsFile()) return false;
    const ExtInode* record = &m_inodes[slot];
    std::vector<std::uint8_t> bytes(m_nInodeSize);
    ExtInodeView inode;
    if (!ReadExt(InodeOffset(InodeOf(slot)), bytes.data(), bytes.size()) ||
        !inode.Decode(ByteView(bytes.data(), bytes.size())))
        return false;
    layout.name = TrimmedName(m_names.Get(record->name));
    layout.recordedSize = Size(key);
    layout.times.creation = record->creation;
    layout.times.access = record->access;
    layout.times.modification = record->modification;
    if (inode.FastSymlink() || inode.InlineData()) {
        const ByteView head = inode.BlockArray();
        layout.resident = true;
        layout.residentBytes.assign(head.data(), head.data() + head.size());
        if (inode.InlineData()) {
            const ByteView tail = inode.InlineDataTail();
            layout.residentBytes.insert(layout.residentBytes.end(), tail.data(), tail.data() + tail.size());
        }
        return true;
    }
    if (layout.recordedSize == 0) return true;
    const ExtFileMap map = CollectBlocks(inode, static_cast<std::uint64_t>(layout.recordedSize));
    layout.runs = map.runs;
    layout.clusterSize = m_nBlockSize;
    layout.clusterOrigin = m_nVolumeOrigin;
    // Holes are the file's own: it reaches its size. A sparse file may be larger than the
    // volume, but a damaged size never makes one: past the volume's size a file ends with its
    // last stored block.
    std::uint64_t stored = 0;
    for (const DataRun& run : map.runs)
        if (!run.sparse) stored = static_cast<std::uint64_t>(run.firstVcn) + run.clusterCount;
    const std::uint64_t volumeBytes = m_superblock.blocksCount * m_nBlockSize;
    layout.dataEnd = static_cast<std::int64_t>(
        std::min<std::uint64_t>({static_cast<std::uint64_t>(layout.recordedSize),
                                 std::max(volumeBytes, stored * m_nBlockSize), INT64_MAX}));
    return true;
}

std::u16string ext2Class::SaveName(std::int64_t key) const { return TrimmedName(Name(key)); }

}  // namespace vanterra
