// Writing an ext file out: the runs its block map or extent tree gives, through the one run
// writer; inline data and fast symlink targets from the inode itself.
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

// Writes `bytes`, then zeros up to `size` for what the inode could not hold (counted as not
// read).
bool WriteInline(const std::vector<std::uint8_t>& bytes, std::uint64_t size, OutputFile& file, DumpResult& result) {
    const std::size_t stored = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size));
    if (stored > 0 && !file.Write(bytes.data(), stored)) return false;
    result.bytesWritten += stored;
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(size - stored));
    if (!zeros.empty() && !file.Write(zeros.data(), zeros.size())) return false;
    result.bytesWritten += zeros.size();
    result.zeroBytes += zeros.size();
    return true;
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

DumpResult ext2Class::DumpFile(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                               std::u16string_view name) const {
    DumpResult result;
    const ExtInode* record = Record(key);
    if (record == nullptr || !record->IsFile()) return result;
    const std::u16string fileName = name.empty() ? TrimmedName(record->name) : std::u16string(name);
    if (fileName.empty()) return result;
    std::vector<std::uint8_t> bytes(m_nInodeSize);
    ExtInodeView inode;
    if (!ReadExt(record->inodeOffset, bytes.data(), bytes.size()) ||
        !inode.Decode(ByteView(bytes.data(), bytes.size())))
        return result;
    std::unique_ptr<OutputFile> file = output.MakeFile(folder, fileName, result.path);
    if (!file) return result;
    // The size the scan read. A sparse file may be larger than the volume, but a damaged size
    // never makes one: past the volume's size a file ends with its last stored block.
    const std::uint64_t volumeBytes = m_superblock.blocksCount * m_nBlockSize;
    std::uint64_t size = std::min<std::uint64_t>(record->size, INT64_MAX);
    ExtFileMap map;
    if (!inode.FastSymlink() && !inode.InlineData() && size > 0) {
        map = CollectBlocks(inode, size);
        std::uint64_t stored = 0;
        for (const DataRun& run : map.runs)
            if (!run.sparse) stored = static_cast<std::uint64_t>(run.firstVcn) + run.clusterCount;
        size = std::min(size, std::max(volumeBytes, stored * m_nBlockSize));
    }
    bool ok = true;
    if (inode.FastSymlink() || inode.InlineData()) {
        const ByteView head = inode.BlockArray();
        std::vector<std::uint8_t> stored(head.data(), head.data() + head.size());
        if (inode.InlineData()) {
            const ByteView tail = inode.InlineDataTail();
            stored.insert(stored.end(), tail.data(), tail.data() + tail.size());
        }
        // Inline data never fills more than a block.
        ok = WriteInline(stored, std::min<std::uint64_t>(size, m_nBlockSize), *file, result);
    } else if (size > 0) {
        const VolumeByteReader read = Reader();
        ok = WriteRuns(read, map.runs, static_cast<std::int64_t>(size), static_cast<std::int64_t>(size), m_nBlockSize,
                       m_nVolumeOrigin, *file, result);
    }
    FileTimes times;
    times.creation = record->creation;
    times.access = record->access;
    times.modification = record->modification;
    ok = file->SetTimes(times) && ok;
    ok = file->Close() && ok;
    result.ok = ok;
    return result;
}

DumpResult ext2Class::Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                              std::u16string_view name) const {
    return DumpFile(key, output, folder, name);
}

std::u16string ext2Class::SaveName(std::int64_t key) const { return TrimmedName(Name(key)); }

}  // namespace vanterra
