#pragma once
// The ext2/3/4 parser: finds the superblock (the primary, one moved by a prefix, or a backup
// copy), reads the group descriptors and every group's inode table, names the inodes from
// the directories (live ones first; a hard-linked file once per name), links them under "ROOT"
// (inode 2), fills the top level
// of the result tree and writes files out through the one run writer. Once Scan has
// returned, the const members may be called from any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/base/LocalTime.h"
#include "engine/fs/ext/ExtFileMap.h"
#include "engine/fs/ext/ExtGroupDescriptor.h"
#include "engine/fs/ext/ExtInode.h"
#include "engine/fs/ext/ExtInodeView.h"
#include "engine/fs/ext/ExtSuperblock.h"
#include "engine/fs/ChunkedArray.h"
#include "engine/fs/NameArena.h"
#include "engine/fs/SortedKeys.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra {

struct ExtFileTimes {
    FileTime creation = 0;
    FileTime access = 0;
    FileTime modification = 0;
};

class ext2Class final : public VolumeParser {
public:
    ext2Class();
    ~ext2Class() override;

    // VolumeParser: Standard only; the other modes start nothing.
    const ParserTraits& Traits() const override;
    ScanOutcome Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) override;
    CandidateResult FindCandidates(readWriteInterface* reader, std::int32_t maximum) override;
    ScanOutcome Rebuild(const AdvancedChoice& choice, std::u16string_view rootName) override;

    // The scan, in this order.
    bool CheckBootSector();
    bool ReadGroupDescriptors();
    bool ParseGroups();
    bool ScanTree();
    bool BuildInodeMap();
    bool LinkTree();
    void FillTree();

    EntryColumnTexts GetTimesText(std::int64_t key) const override;
    std::u16string GetSizeText(std::int64_t key) const override;
    ExtFileTimes GetFileTimes(std::int64_t key) const;
    // The runs of the file whose inode is `inode` (its i_size in `size`).
    ExtFileMap CollectBlocks(const ExtInodeView& inode, std::uint64_t size) const;

    // EntriesView: keys are inode numbers, and keys above them for the further names of
    // hard-linked files.
    std::vector<std::int64_t> TopLevelKeys() const override;
    bool IsRecord(std::int64_t key) const override;
    // Folders and files only: devices, FIFOs and sockets are linked to no folder.
    std::vector<std::int64_t> Children(std::int64_t key) const override;
    std::u16string Name(std::int64_t key) const override;
    bool IsFolder(std::int64_t key) const override;
    bool IsDeleted(std::int64_t key) const override;
    std::int64_t Size(std::int64_t key) const override;
    // The blocks the file maps (its holes included), inline data, or a fast symlink's target.
    bool FileLayoutOf(std::int64_t key, FileLayout& layout) const override;
    void Rename(std::int64_t key, std::u16string name) override;
    bool IsFile(std::int64_t key) const override;
    // Names are saved trimmed at both ends.
    std::u16string SaveName(std::int64_t key) const override;

    // Local time for the row texts; the system's rules unless a test sets others.
    void SetLocalTime(std::unique_ptr<LocalTime> localTime) { m_localTime = std::move(localTime); }

    ExtSuperblock m_superblock;
    std::int64_t m_nSuperblockOffset = -1;  // where the superblock was found in the listed volume
    std::int64_t m_nVolumeOrigin = 0;       // where the ext volume begins in the listed volume
    std::uint64_t m_nGroupCount = 0;
    std::uint32_t m_nInodesCount = 0;
    std::uint32_t m_nBlockSize = 0;
    std::uint32_t m_nBlocksPerGroup = 0;
    std::uint32_t m_nInodeSize = 0;
    std::uint32_t m_nInodesPerGroup = 0;
    bool m_bDirEntryFileTypes = false;
    std::vector<ExtGroupDescriptor> m_pGroupDescriptors;
    // The records by rising key: first the inodes in use as the tables give them (named ones
    // and "ROOT" only, once the map is built), then the further names. m_inodeKeys holds the
    // inode numbers of the first part, position for position.
    ChunkedArray<ExtInode> m_inodes;
    SortedKeys m_inodeKeys;

private:
    // A directory's inode as the naming needs it: its first 128 bytes (mode, size, flags,
    // i_block), the whole inode where the directory's entries are inline.
    struct Directory {
        std::uint32_t inode = 0;
        bool live = false;
        std::array<std::uint8_t, 128> head{};
        std::vector<std::uint8_t> whole;
    };
    // A live folder's entry for a file that an entry met before already named.
    struct FurtherName {
        std::uint32_t inode = 0;
        std::uint32_t parent = 0;
        NameArena::Ref name;
    };

    // Reads ext volume bytes (from the volume's origin); unreadable bytes are zeros.
    bool ReadExt(std::int64_t offset, void* buffer, std::size_t count) const;
    bool ReadBlock(std::uint64_t block, std::uint8_t* out) const;
    bool DescriptorsFit() const;
    bool ReadDescriptorBlocks(std::uint64_t firstBlock, std::uint64_t firstGroup, std::uint64_t groups);
    void ReadInodeTable(std::uint64_t group);
    // Names the unnamed inodes that the directory's entries name; a live directory also notes
    // the further names of live files.
    void NameEntries(const Directory& directory, bool live);
    void NameEntriesIn(ByteView area, std::uint32_t parent, bool live);
    // The table position of `key`; SortedKeys::kAbsent when no record has it.
    std::size_t Slot(std::int64_t key) const;
    std::int64_t KeyAt(std::size_t slot) const;
    ExtInode* Record(std::int64_t key);
    const ExtInode* Record(std::int64_t key) const;
    // The volume byte of inode `inode` in its group's table.
    std::int64_t InodeOffset(std::uint32_t inode) const;
    // The inode a record stands for: its key, or for a further name the file's.
    std::uint32_t InodeOf(std::size_t slot) const;
    ScanOutcome End(ScanResult result) const;

    std::vector<Directory> m_directories;
    std::vector<FurtherName> m_furtherNames;
    // The blocks read as directory blocks: a block is one directory's, and a map that names it
    // again (or a second folder's) would list its entries twice.
    std::unordered_set<std::uint64_t> m_directoryBlocks;
    std::vector<bool> m_groupTableUsable;
    NameArena m_names;
    std::u16string m_nameScratch;
    // The further names' records follow the inodes' in m_inodes, keyed from m_nFurtherBase on;
    // the file's inode number of each.
    std::int64_t m_nFurtherBase = 0;
    std::vector<std::uint32_t> m_furtherInodes;
    std::unique_ptr<LocalTime> m_localTime;
};

}  // namespace vanterra
