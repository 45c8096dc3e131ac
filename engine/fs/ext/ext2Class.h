#pragma once
// The ext2/3/4 parser: finds the superblock (the primary, one moved by a prefix, or a backup
// copy), reads the group descriptors and every group's inode table, names the inodes from
// the directories (live ones first; a hard-linked file once per name), links them under "ROOT"
// (inode 2), fills the top level
// of the result tree and writes files out through the one run writer. Once Scan has
// returned, the const members may be called from any thread.

#include <algorithm>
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
    // The inodes in use, by rising inode number; emptied once the map is built.
    std::vector<ExtInode> m_inodeList;
    // The named records and "ROOT", sorted by key.
    std::vector<ExtInode> m_inodeMap;

private:
    struct Directory {
        std::uint32_t inode = 0;
        std::vector<std::uint8_t> bytes;  // the whole inode
    };
    // A live folder's entry for a file that an entry met before already named.
    struct FurtherName {
        std::uint32_t inode = 0;
        std::uint32_t parent = 0;
        std::u16string name;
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
    // The record of inode `key` in a list sorted by inode number, or null.
    template <class Records>
    static auto* Find(Records& records, std::int64_t key) {
        const auto it = std::lower_bound(records.begin(), records.end(), key,
                                         [](const ExtInode& r, std::int64_t n) { return r.index < n; });
        return it != records.end() && it->index == key ? &*it : nullptr;
    }
    ExtInode* FindInode(std::uint32_t inode) { return Find(m_inodeList, inode); }
    ExtInode* Record(std::int64_t key) { return Find(m_inodeMap, key); }
    const ExtInode* Record(std::int64_t key) const { return Find(m_inodeMap, key); }
    // The loop check that also notes that a stop ended a step (the later steps still run).
    bool Going();
    ScanOutcome End(ScanResult result) const;

    std::vector<Directory> m_directories;
    std::vector<FurtherName> m_furtherNames;
    // The blocks read as directory blocks: a block is one directory's, and a map that names it
    // again (or a second folder's) would list its entries twice.
    std::unordered_set<std::uint64_t> m_directoryBlocks;
    std::vector<bool> m_groupTableUsable;
    bool m_bStopped = false;
    std::int64_t m_nKeyLimit = 0;  // above every key in the map
    std::unique_ptr<LocalTime> m_localTime;
};

}  // namespace vanterra
