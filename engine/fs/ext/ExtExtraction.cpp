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
    map.fileBlocks = std::min(map.fileBlocks, map.volumeBlocks);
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
    // The size the scan read; never more than the volume can hold.
    const std::uint64_t size = std::min<std::uint64_t>(
        record->size, m_superblock.blocksCount * static_cast<std::uint64_t>(m_nBlockSize));
    bool ok = true;
    if (inode.FastSymlink() || inode.InlineData()) {
        const ByteView head = inode.BlockArray();
        std::vector<std::uint8_t> stored(head.data(), head.data() + head.size());
        if (inode.InlineData()) {
            const ByteView tail = inode.InlineDataTail();
            stored.insert(stored.end(), tail.data(), tail.data() + tail.size());
        }
        ok = WriteInline(stored, size, *file, result);
    } else if (size > 0) {
        const ExtFileMap map = CollectBlocks(inode, size);
        const VolumeByteReader read = [this](std::int64_t offset, void* buffer, std::size_t count) {
            return ReadVolume(offset, buffer, count);
        };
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
