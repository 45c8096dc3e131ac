// The ext parser's scan: superblock, descriptors, inode tables, directory names, links and
// the top level of the tree, and the view the pages and walks read afterwards.
#include "engine/fs/ext/ext2Class.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ext/ExtDirectoryBlock.h"
#include "engine/fs/ext/ExtTraitRows.h"
#include "engine/fs/LinkedChildren.h"
#include "engine/fs/RowTexts.h"

namespace vanterra {
namespace {

constexpr char16_t kRootName[] = u"ROOT";
// The superblock search reads this much at a time.
constexpr std::int64_t kProbeChunk = std::int64_t{1} << 20;
// Inode tables and directories are read in pieces of at most this many bytes.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
constexpr std::size_t kReservedRecords = std::size_t{1} << 20;

// A name as stored: UTF-8 when it is valid UTF-8, else byte by byte, so that two different
// names never become one. Most names are ASCII, which both readings give alike.
void EntryName(ByteView bytes, std::u16string& out) {
    out.resize(bytes.size());
    bool ascii = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint8_t c = bytes.U8(i);
        ascii = ascii && c < 0x80;
        out[i] = c;
    }
    if (ascii) return;
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::u16string utf16 = Utf8ToUtf16(raw);
    // When the round trip does not give the same bytes back, the byte-by-byte reading already in
    // out stays, so a lone byte E9 is kept as U+00E9.
    if (Utf16ToUtf8(utf16) == raw) out = std::move(utf16);
}

bool DotOrDotDot(ByteView name) {
    return (name.size() == 1 && name.U8(0) == '.') || (name.size() == 2 && name.U8(0) == '.' && name.U8(1) == '.');
}

}  // namespace

ext2Class::ext2Class() : m_localTime(SystemLocalTime()) {}

ext2Class::~ext2Class() = default;

const ParserTraits& ext2Class::Traits() const { return kExtTraits; }

// Builds the closing steps in the order they are to run. A stopped scan counts as found, so its
// box reads "done.." as well.
ScanOutcome ext2Class::End(ScanResult result) const {
    ScanOutcome outcome;
    outcome.result = result;
    const bool found = result != ScanResult::NotThisFileSystem;
    outcome.Then(EndStep::Kind::Placeholders)
        .Then(EndStep::Kind::ExpandRoot)
        .Then(EndStep::Kind::EnableBack)
        .Then(EndStep::Kind::Status, u"Processing done...")
        .Then(EndStep::Kind::Box, found ? u"done.." : u"Selected Drive is not in ext Format", BoxStyle::Plain)
        .Then(EndStep::Kind::HideProgress);
    return outcome;
}

// Runs the phases in a fixed order, each feeding the next: the superblock gives the geometry, the
// descriptors give the inode tables, the tables give records and directories, and the directories
// give names. LinkTree has to follow BuildInodeMap, because links are table positions and that
// step moves records. A stop in ParseGroups or later ends that phase's loop but not the sequence,
// so the table is still compacted, given a root and linked as far as it was filled.
ScanOutcome ext2Class::Scan(ScanMode, readWriteInterface* reader, std::u16string_view) {
    PlaceVolume(reader);
    m_pReader = reader;
    BeginSteps();
    // A second scan on the same object starts from nothing.
    m_pGroupDescriptors.clear();
    m_inodes.clear();
    m_inodeKeys.Clear();
    m_names.Clear();
    m_furtherInodes.clear();
    m_nFurtherBase = 0;
    m_directories.clear();
    m_furtherNames.clear();
    m_directoryBlocks.clear();
    m_hRootItem = kNoTreeItem;
    // The order matters: ReadGroupDescriptors divides by sizes that CheckBootSector has validated.
    // A stop during the search also makes CheckBootSector return false, so the stop flag tells the
    // two results apart.
    if (reader == nullptr || VolumeSize() <= 0 || !CheckBootSector() || !ReadGroupDescriptors())
        return End(m_bStop.StopRequested() ? ScanResult::Stopped : ScanResult::NotThisFileSystem);
    ParseGroups();
    ScanTree();
    BuildInodeMap();
    LinkTree();
    FillTree();
    return End(EndResult());
}

CandidateResult ext2Class::FindCandidates(readWriteInterface*, std::int32_t) { return {}; }

ScanOutcome ext2Class::Rebuild(const AdvancedChoice&, std::u16string_view) {
    return End(ScanResult::NotThisFileSystem);
}

// Offsets here count from the start of the ext volume, which can lie inside the listed volume when
// the superblock was found further in. The range test comes before the addition so that the sum
// cannot overflow, and a refused offset gives a zeroed buffer.
bool ext2Class::ReadExt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset < 0 || offset > INT64_MAX - m_nVolumeOrigin) {
        std::memset(buffer, 0, count);
        return false;
    }
    return ReadVolume(m_nVolumeOrigin + offset, buffer, count);
}

// The product cannot wrap, because DescriptorsFit has limited blocksCount to what 64 bits hold in
// bytes; one above INT64_MAX turns negative in the cast and ReadExt refuses it. A block number
// outside the volume leaves out untouched.
bool ext2Class::ReadBlock(std::uint64_t block, std::uint8_t* out) const {
    if (m_nBlockSize == 0 || block >= m_superblock.blocksCount) return false;
    return ReadExt(static_cast<std::int64_t>(block * m_nBlockSize), out, m_nBlockSize);
}

// Looks at every 512th byte from 1024 on for the first superblock that passes all checks. It may
// be a backup copy, so a volume whose primary is lost can still be opened. The geometry members
// are set together on success and keep their old values otherwise.
bool ext2Class::CheckBootSector() {
    const std::int64_t end = VolumeSize();
    // No bigger than the volume: a small one is not given a chunk's worth of zeros to clear.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(
        std::clamp<std::int64_t>(end - kExtSuperblockOffset, 0, kProbeChunk + std::int64_t{kExtSuperblockSize})));
    ScanStep step(*this);
    for (std::int64_t start = kExtSuperblockOffset; start + 512 < end; start += kProbeChunk) {
        if (!step.Continue()) return false;
        const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(chunk.size()), end - start));
        ReadVolume(start, chunk.data(), count);
        const ByteView bytes(chunk.data(), count);
        // Positions advance within one kProbeChunk, but the buffer holds 1024 bytes more, so a
        // superblock across the boundary is seen whole: the last position, 1048064, needs bytes up
        // to 1049088 of the 1049600 held.
        for (std::size_t at = 0; at < static_cast<std::size_t>(kProbeChunk) && bytes.Has(at, kExtSuperblockSize);
             at += 512) {
            if (bytes.Le16(at + 56) != kExtMagic) continue;
            ExtSuperblock sb;
            if (!sb.Decode(bytes.Sub(at, kExtSuperblockSize)) || !sb.Valid()) continue;
            // An external journal device carries the same magic but holds no files.
            if ((sb.featureIncompat & kExtIncompatJournalDev) != 0) continue;
            const std::int64_t found = start + static_cast<std::int64_t>(at);
            const std::int64_t origin = sb.VolumeOrigin(found);
            // A backup copy can place its volume's start before the listed volume, where nothing
            // can be read; the search goes on.
            if (origin < 0) continue;
            m_superblock = sb;
            m_nSuperblockOffset = found;
            m_nVolumeOrigin = origin;
            m_nBlockSize = sb.BlockSize();
            m_nGroupCount = sb.GroupCount();
            m_nBlocksPerGroup = sb.blocksPerGroup;
            m_nInodeSize = sb.inodeSize;
            m_nInodesPerGroup = sb.inodesPerGroup;
            m_nInodesCount = sb.inodesCount;
            m_bDirEntryFileTypes = sb.FileTypes();
            return true;
        }
    }
    return false;
}

bool ext2Class::DescriptorsFit() const {
    // The descriptors and the inode tables all lie on the disk: what is read is bounded by it.
    const std::int64_t disk = DiskBytesAfterVolumeStart() - m_nVolumeOrigin;
    if (disk <= 0) return false;
    const auto bytes = static_cast<std::uint64_t>(disk);
    // Dividing the disk size avoids products that could overflow, and Valid has ruled out zero
    // divisors.
    if (m_nGroupCount > bytes / m_superblock.DescriptorSize()) return false;
    // Needs 64 bits: 524288 inodes of 32768 bytes, possible with 64 KiB blocks, make 2^34 bytes.
    const std::uint64_t tableBytes = std::uint64_t{m_nInodesPerGroup} * m_nInodeSize;
    return m_nGroupCount <= bytes / tableBytes && m_superblock.blocksCount <= UINT64_MAX / m_nBlockSize;
}

// Reads descriptors that lie one after another from firstBlock into the slots from firstGroup on.
// The caller must have sized m_pGroupDescriptors to cover them. A failed read leaves those slots
// unchanged.
bool ext2Class::ReadDescriptorBlocks(std::uint64_t firstBlock, std::uint64_t firstGroup, std::uint64_t groups) {
    const std::uint32_t size = m_superblock.DescriptorSize();
    std::vector<std::uint8_t> table(static_cast<std::size_t>(groups * size));
    if (firstBlock >= m_superblock.blocksCount ||
        !ReadExt(static_cast<std::int64_t>(firstBlock * m_nBlockSize), table.data(), table.size()))
        return false;
    const ByteView bytes(table.data(), table.size());
    for (std::uint64_t i = 0; i < groups; ++i)
        m_pGroupDescriptors[firstGroup + i].Decode(bytes.Sub(static_cast<std::size_t>(i * size), size), size);
    return true;
}

// Loads the descriptors and decides for each group whether its inode table may be read. One failed
// descriptor read fails the whole step, while a table out of bounds just marks its own group
// unusable.
bool ext2Class::ReadGroupDescriptors() {
    if (!DescriptorsFit()) return false;
    const std::uint64_t groups = m_nGroupCount;
    m_pGroupDescriptors.assign(static_cast<std::size_t>(groups), ExtGroupDescriptor{});
    // The primary at byte 1024 lies in block 1 with 1 KiB blocks and in block 0 with larger ones.
    // A backup gives its own block, so the descriptor copy right behind that backup is the one
    // read.
    const std::uint64_t superblockBlock =
        static_cast<std::uint64_t>(m_nSuperblockOffset - m_nVolumeOrigin) / m_nBlockSize;
    // At least 1, since Valid keeps the descriptor size within a block; 4096-byte blocks hold 64
    // descriptors of 64 bytes.
    const std::uint64_t perBlock = m_nBlockSize / m_superblock.DescriptorSize();
    // With meta_bg, the groups from s_first_meta_bg's on keep their descriptors in the first
    // group of each meta group, after its superblock copy.
    std::uint64_t contiguous = groups;
    // With 64 descriptors a block and firstMetaBg 4, groups 0 to 255 are read as one table and the
    // rest by meta group.
    if (m_superblock.MetaBg()) contiguous = std::min<std::uint64_t>(groups, m_superblock.firstMetaBg * perBlock);
    if (contiguous > 0 && !ReadDescriptorBlocks(superblockBlock + 1, 0, contiguous)) return false;
    // One step is one meta group, whose descriptors fill a single block; the last one may be
    // partial, hence the min below.
    for (std::uint64_t g = contiguous; g < groups; g += perBlock) {
        const std::uint64_t first = m_superblock.firstDataBlock + g * m_nBlocksPerGroup;
        const std::uint64_t block = first + (m_superblock.GroupHasSuperblock(g) ? 1 : 0);
        if (!ReadDescriptorBlocks(block, g, std::min(perBlock, groups - g))) return false;
    }
    const std::uint64_t tableBlocks =
        (std::uint64_t{m_nInodesPerGroup} * m_nInodeSize + m_nBlockSize - 1) / m_nBlockSize;
    m_groupTableUsable.assign(static_cast<std::size_t>(groups), false);
    // No two groups share a table: a second claim on one would read its inodes twice over.
    std::unordered_set<std::uint64_t> claimed;
    bool any = false;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint64_t table = m_pGroupDescriptors[g].inodeTable;
        // The claim is tested last, so a table that fails the bounds does not record its block and
        // shut out a later group. The size is compared with the blocks left after table, because
        // table + tableBlocks could wrap.
        const bool inside = table > m_superblock.firstDataBlock && table < m_superblock.blocksCount &&
                            tableBlocks <= m_superblock.blocksCount - table && claimed.insert(table).second;
        m_groupTableUsable[g] = inside;
        any = any || inside;
    }
    // One usable table is enough to go on; ReadInodeTable skips the other groups.
    return any;
}

// Takes the groups in rising order, so the inode numbers are appended in ascending order, which
// the lookups and the lower_bound in BuildInodeMap depend on. The reservation is made only when
// the free count is below the total, as the unsigned difference would wrap otherwise.
bool ext2Class::ParseGroups() {
    ProgressRange(static_cast<std::int64_t>(m_nGroupCount));
    // Room for the keys of the inodes the superblock counts in use, within reason: the count is
    // only a hint.
    if (m_superblock.freeInodesCount < m_nInodesCount)
        m_inodeKeys.Keys().reserve(
            std::min<std::size_t>(m_nInodesCount - m_superblock.freeInodesCount, kReservedRecords));
    ScanStep step(*this);
    for (std::uint64_t g = 0; g < m_nGroupCount; ++g) {
        if (!step.Continue()) break;
        // Group g starts at inode g * m_nInodesPerGroup + 1, so with 8192 a group and 20000
        // inodes, group 3 would start at 24577 and the loop ends.
        if (g * m_nInodesPerGroup >= m_nInodesCount) break;
        SetStatus(FormatText(u"parsing group %d  of %d ", {static_cast<std::int64_t>(g + 1),
                                                           static_cast<std::int64_t>(m_nGroupCount)}));
        ProgressPosition(static_cast<std::int64_t>(g + 1));
        ReadInodeTable(g);
    }
    return true;
}

// Turns one group's inode table into records, and sets aside what ScanTree needs of each folder so
// that its inode is not read a second time.
void ext2Class::ReadInodeTable(std::uint64_t g) {
    if (!m_groupTableUsable[static_cast<std::size_t>(g)]) return;
    const ExtGroupDescriptor& d = m_pGroupDescriptors[static_cast<std::size_t>(g)];
    std::uint32_t used = m_nInodesPerGroup;
    // Where the descriptors are checksummed, an uninitialised table and the unused tail hold
    // only what an earlier life of the disk left there.
    if (m_superblock.GroupChecksums()) {
        if ((d.flags & kExtGroupInodeUninit) != 0) return;
        // A count larger than the table makes no sense and is ignored, so the whole table is read.
        if (d.itableUnused <= used) used -= d.itableUnused;
    }
    // Inode numbers start at 1: with 8192 a group, group 2 begins at 16385.
    const std::uint64_t firstInode = g * m_nInodesPerGroup + 1;
    if (firstInode > m_nInodesCount) return;
    // The last group may reach past the inode count: with 20000 inodes, group 2 above keeps 20000
    // - 16385 + 1 = 3616 slots.
    used = static_cast<std::uint32_t>(std::min<std::uint64_t>(used, m_nInodesCount - firstInode + 1));
    const std::uint32_t perPiece = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kReadPiece / m_nInodeSize));
    std::vector<std::uint8_t> piece;
    for (std::uint32_t s0 = 0; s0 < used; s0 += perPiece) {
        const std::uint32_t n = std::min(perPiece, used - s0);
        piece.resize(std::size_t{n} * m_nInodeSize);
        const std::int64_t at = static_cast<std::int64_t>(d.inodeTable * m_nBlockSize) +
                                static_cast<std::int64_t>(s0) * m_nInodeSize;
        // A piece that cannot be read costs its own inodes, at most 1 MiB of them; the numbers of
        // later pieces come from s0 and stay right.
        if (!ReadExt(at, piece.data(), piece.size())) continue;
        for (std::uint32_t s = 0; s < n; ++s) {
            const ByteView bytes(piece.data() + std::size_t{s} * m_nInodeSize, m_nInodeSize);
            ExtInodeView view;
            // A zero mode has no file type, so the slot describes nothing to list.
            if (!view.Decode(bytes) || view.Mode() == 0) continue;
            ExtInode record;
            const auto number = static_cast<std::uint32_t>(firstInode + s0 + s);
            record.mode = view.Mode();
            record.size = view.Size();
            record.live = view.Links() > 0 && view.Dtime() == 0;
            record.creation = view.ChangeTime();
            record.access = view.AccessTime();
            record.modification = view.ModificationTime();
            if (record.IsFolder()) {
                Directory& directory = m_directories.emplace_back();
                directory.inode = number;
                directory.live = record.live;
                std::copy_n(bytes.data(), directory.head.size(), directory.head.begin());
                // Inline entries can continue in the attribute area at the inode's end, so such a
                // folder keeps all its bytes; for others the head with i_block is enough.
                if (view.InlineData()) directory.whole.assign(bytes.data(), bytes.data() + bytes.size());
            }
            // Key and record are appended together: slot i of m_inodeKeys and slot i of m_inodes
            // must describe the same inode.
            m_inodeKeys.Keys().push_back(number);
            m_inodes.push_back(record);
        }
    }
}

// Gives the records their names by reading each directory's entries. The order list holds pointers
// into m_directories, so that container must not change until the loop is done.
bool ext2Class::ScanTree() {
    const auto n = static_cast<std::int64_t>(m_directories.size());
    ProgressRange(n);
    // All keys are in by now, and NameEntriesIn looks them up from here on.
    m_inodeKeys.Index();
    // Live directories name first; a deleted one only names what no live one named.
    std::vector<std::pair<const Directory*, bool>> order;
    order.reserve(m_directories.size());
    for (const bool live : {true, false})
        for (const Directory& d : m_directories)
            if (d.live == live) order.push_back({&d, live});
    std::int64_t position = 0;
    ScanStep step(*this);
    for (const auto& [d, live] : order) {
        if (!step.Continue()) break;
        ++position;
        // Without a status window the text is not even formatted, which saves work on each of
        // possibly millions of directories.
        if (m_pStatusWnd != nullptr) SetStatus(FormatText(u"parsing inode entry %d  of %d ", {position, n}));
        ProgressPosition(position);
        NameEntries(*d, live);
    }
    SetStatus(FormatText(u"parsed inode entry %d  of %d ", {n, n}));
    ProgressPosition(n);
    // Nothing after this phase reads the saved inodes or the set of visited blocks, so their
    // memory is released before the table is rebuilt.
    m_directories = {};
    m_directoryBlocks = {};
    return !m_inodes.empty();
}

// Decodes the saved copy of a folder's inode and passes its entries on, either from the inode
// itself or block by block from the runs of its map.
void ext2Class::NameEntries(const Directory& directory, bool live) {
    ExtInodeView inode;
    const ByteView bytes = directory.whole.empty() ? ByteView(directory.head.data(), directory.head.size())
                                                   : ByteView(directory.whole.data(), directory.whole.size());
    if (!inode.Decode(bytes)) return;
    if (inode.InlineData()) {
        // The parent's number, then entries; the rest in "system.data".
        NameEntriesIn(inode.BlockArray().Sub(4), directory.inode, live);
        NameEntriesIn(inode.InlineDataTail(), directory.inode, live);
        return;
    }
    const ExtFileMap map = CollectBlocks(inode, inode.Size());
    std::vector<std::uint8_t> buffer;
    // 4 KiB blocks give pieces of 256 blocks.
    const std::uint64_t perPiece = std::max<std::uint64_t>(1, kReadPiece / m_nBlockSize);
    for (const DataRun& run : map.runs) {
        // A hole has no blocks on the disk and so no entries.
        if (run.sparse) continue;
        for (std::uint64_t done = 0; done < run.clusterCount; done += perPiece) {
            const std::uint64_t blocks = std::min(perPiece, run.clusterCount - done);
            buffer.resize(static_cast<std::size_t>(blocks * m_nBlockSize));
            const std::uint64_t first = static_cast<std::uint64_t>(run.startCluster) + done;
            // The read failing skips this piece alone; its blocks are not marked as visited, so
            // another directory that maps them may still try.
            if (!ReadExt(static_cast<std::int64_t>(first * m_nBlockSize), buffer.data(), buffer.size())) continue;
            // Each block read is parsed once per scan, for the first directory that maps it. As
            // live directories come first, a deleted one whose blocks were reused cannot claim the
            // new owner's entries, and a map that repeats a block does not name its entries twice.
            for (std::uint64_t b = 0; b < blocks; ++b)
                if (m_directoryBlocks.insert(first + b).second)
                    NameEntriesIn(ByteView(buffer.data() + b * m_nBlockSize, m_nBlockSize), directory.inode, live);
        }
    }
}

// Matches the entries of one block or inline area to records. The first entry that reaches a
// record names it and sets its parent; later ones matter for live files with hard links.
void ext2Class::NameEntriesIn(ByteView area, std::uint32_t parent, bool live) {
    ExtDirectoryBlock block(area, m_bDirEntryFileTypes);
    ExtDirectoryEntry entry;
    while (block.Next(entry)) {
        // The root gets its name in BuildInodeMap, so an entry that points at it must not give it
        // a parent. Inode 0 has no key and falls out at the lookup below.
        if (DotOrDotDot(entry.name) || entry.inode > m_nInodesCount || entry.inode == kExtRootInode) continue;
        const std::size_t slot = m_inodeKeys.Find(entry.inode);
        if (slot == SortedKeys::kAbsent) continue;
        ExtInode& record = m_inodes[slot];
        if (!record.named) {
            EntryName(entry.name, m_nameScratch);
            record.name = m_names.Add(m_nameScratch);
            record.named = true;
            record.parent = parent;
        } else if (live && record.live && record.IsFile()) {
            // A hard link: every name of the file is listed in its folder. Folders have one
            // name on ext, so one named again keeps its first and no walk can loop.
            EntryName(entry.name, m_nameScratch);
            // Only noted for now: a copy appended here would upset the pairing of slots and keys,
            // and BuildInodeMap still has to move records.
            m_furtherNames.push_back({entry.inode, parent, m_names.Add(m_nameScratch)});
        }
    }
}

// Turns the table into its final form: it makes sure of a root folder, drops unnamed records and
// appends one copy per further name. Positions are fixed from here on, which LinkTree needs.
bool ext2Class::BuildInodeMap() {
    SetStatus(u"clearing vector....");
    std::vector<std::uint32_t>& keys = m_inodeKeys.Keys();
    std::size_t root = m_inodeKeys.Find(kExtRootInode);
    if (root == SortedKeys::kAbsent || !m_inodes[root].IsFolder()) {
        // No root folder in the tables: "ROOT" stands in for it, with nothing behind it.
        ExtInode pseudo;
        pseudo.mode = kExtModeDirectory;
        if (root == SortedKeys::kAbsent) {
            // The root goes in at its sorted place, at the same index in both arrays: keys 1, 11,
            // 12 become 1, 2, 11, 12.
            root = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), kExtRootInode) - keys.begin());
            keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(root), kExtRootInode);
            m_inodes.insert(root, pseudo);
        } else {
            m_inodes[root] = pseudo;
        }
    }
    // Taken after the insertion, which can move records.
    ExtInode& stored = m_inodes[root];
    stored.name = m_names.Add(kRootName);
    stored.named = true;
    // Parent 0 means none, so LinkTree does not hang the root under another folder.
    stored.parent = 0;
    // The unnamed records go; the rest keep their order.
    std::size_t kept = 0;
    // Compacts in place: kept never passes i, so a record is read before its slot is overwritten.
    // If the second of three is unnamed, the third moves to slot 1, and its key with it.
    for (std::size_t i = 0; i < m_inodes.size(); ++i) {
        if (!m_inodes[i].named) continue;
        keys[kept] = keys[i];
        m_inodes[kept++] = m_inodes[i];
    }
    keys.resize(kept);
    m_inodes.truncate(kept);
    // Slots have changed, so the index must be rebuilt before the lookups below.
    m_inodeKeys.Index();
    // Each further name of a hard-linked file: a copy of the file's record under a key above
    // every inode number, so that the table stays sorted by key.
    m_nFurtherBase = std::int64_t{keys.back()} + 1;
    // keys has at least the root, so the base above is defined: if the last key is 5000, the
    // further names get 5001, 5002 and so on.
    m_furtherInodes.reserve(m_furtherNames.size());
    for (const FurtherName& further : m_furtherNames) {
        // The lookup finds its record, since further names are noted just for named ones and those
        // were kept. The links are still empty at this point, so each copy gets its own place in
        // its folder.
        ExtInode copy = m_inodes[m_inodeKeys.Find(further.inode)];
        copy.parent = further.parent;
        copy.name = further.name;
        // m_inodeKeys does not grow here. Further name i therefore lies at slot m_inodeKeys.size()
        // + i, and m_furtherInodes[i] remembers its real inode; Slot, KeyAt and InodeOf are built
        // on this layout.
        m_inodes.push_back(copy);
        m_furtherInodes.push_back(further.inode);
    }
    m_furtherNames = {};
    return true;
}

// Hangs each listed record into its parent's chain of children. A record that names itself as its
// parent is skipped, as it would become its own child.
bool ext2Class::LinkTree() {
    SetStatus(u"Maintaining Parent Child....");
    const auto count = static_cast<std::int64_t>(m_inodes.size());
    ProgressRange(count);
    std::int64_t a = 0;
    ScanStep step(*this);
    // In rising key order, each child put in front: a folder's children end up descending.
    for (std::size_t slot = 0; slot < m_inodes.size(); ++slot) {
        if (!step.Continue()) break;
        if (m_pStatusWnd != nullptr)
            SetStatus(FormatText(u"Maintaining Parent Child for record %d of %d....", {a, count}));
        ProgressPosition(++a);
        ExtInode& child = m_inodes[slot];
        // Devices, FIFOs and sockets are not listed: they join no folder.
        if (child.parent == KeyAt(slot) || !(child.IsFolder() || child.IsFile())) continue;
        // Parent 0 is turned into a key that matches nothing, so the root joins no chain.
        const std::size_t parentSlot = Slot(child.parent == 0 ? kNoInode : std::int64_t{child.parent});
        // The parent may have been dropped as unnamed, or may not be a folder; its children then
        // stay out of the tree.
        if (parentSlot == SortedKeys::kAbsent || !m_inodes[parentSlot].IsFolder()) continue;
        ExtInode& parent = m_inodes[parentSlot];
        // The old first child has to be saved before it is replaced: children at slots 5 and 9 end
        // up as the chain 9, 5.
        child.nextSibling = parent.firstChild;
        parent.firstChild = static_cast<std::uint32_t>(slot);
    }
    return true;
}

// Shows the root and its direct children; without a tree control the table is still complete and
// can be queried through the view.
void ext2Class::FillTree() {
    SetStatus(u"filling root entries in  tree....");
    if (m_pTree == nullptr) return;
    const int folderIcon = m_pIcons != nullptr ? m_pIcons->FolderIconIndex() : 0;
    m_hRootItem = m_pTree->InsertItem(kNoTreeItem, kRootName, folderIcon, kExtRootInode, false);
    for (const std::int64_t key : TopLevelKeys()) {
        // Not null: TopLevelKeys makes its keys from existing slots.
        const ExtInode* record = Record(key);
        InsertTopLevel(m_names.Get(record->name), record->IsFolder(), key, false);
    }
    ExpandRoot();
}

// ---- the view ----

std::size_t ext2Class::Slot(std::int64_t key) const {
    // Further names are found by subtraction: with base 5001 and 300 inode keys, key 5002 is slot
    // 301. The base is 0 until BuildInodeMap has set it, and the second test then sends each key
    // to the inode lookup.
    if (key >= m_nFurtherBase && m_nFurtherBase > 0) {
        const auto at = static_cast<std::uint64_t>(key - m_nFurtherBase) + m_inodeKeys.size();
        return at < m_inodes.size() ? static_cast<std::size_t>(at) : SortedKeys::kAbsent;
    }
    const std::size_t at = m_inodeKeys.Find(key);
    return at < m_inodes.size() ? at : SortedKeys::kAbsent;
}

// The inverse of Slot: with the same numbers, slot 301 gives key 5002. The slot must lie within
// the table.
std::int64_t ext2Class::KeyAt(std::size_t slot) const {
    return slot < m_inodeKeys.size() ? std::int64_t{m_inodeKeys[slot]}
                                     : m_nFurtherBase + static_cast<std::int64_t>(slot - m_inodeKeys.size());
}

// Gives the number on the disk: a further name has a made-up key, but its data belongs to the
// inode it was copied from.
std::uint32_t ext2Class::InodeOf(std::size_t slot) const {
    return slot < m_inodeKeys.size() ? m_inodeKeys[slot] : m_furtherInodes[slot - m_inodeKeys.size()];
}

ExtInode* ext2Class::Record(std::int64_t key) {
    const std::size_t slot = Slot(key);
    return slot != SortedKeys::kAbsent ? &m_inodes[slot] : nullptr;
}

const ExtInode* ext2Class::Record(std::int64_t key) const {
    const std::size_t slot = Slot(key);
    return slot != SortedKeys::kAbsent ? &m_inodes[slot] : nullptr;
}

// The result counts from the ext volume's start, as ReadExt expects. With 8192 inodes a group,
// inode 8195 is entry 2 of group 1, so 256-byte inodes put it 512 bytes into that table. It takes
// an inode number, not a key; -1 means no such group.
std::int64_t ext2Class::InodeOffset(std::uint32_t inode) const {
    if (inode == 0 || m_nInodesPerGroup == 0) return -1;
    const std::uint64_t group = (inode - 1) / m_nInodesPerGroup;
    if (group >= m_pGroupDescriptors.size()) return -1;
    return static_cast<std::int64_t>(m_pGroupDescriptors[static_cast<std::size_t>(group)].inodeTable * m_nBlockSize) +
           static_cast<std::int64_t>((inode - 1) % m_nInodesPerGroup) * m_nInodeSize;
}

std::vector<std::int64_t> ext2Class::TopLevelKeys() const { return Children(kExtRootInode); }

bool ext2Class::IsRecord(std::int64_t key) const { return Slot(key) != SortedKeys::kAbsent; }

// Follows the chain by table position and turns the positions into keys at the end. A key that is
// unknown or not a folder has no children.
std::vector<std::int64_t> ext2Class::Children(std::int64_t key) const {
    const std::size_t slot = Slot(key);
    if (slot == SortedKeys::kAbsent || !m_inodes[slot].IsFolder()) return {};
    const std::uint32_t first = m_inodes[slot].firstChild;
    std::vector<std::int64_t> children = LinkedChildren(
        static_cast<std::int64_t>(slot), first == kNoExtSlot ? kNoInode : std::int64_t{first},
        static_cast<std::int64_t>(m_inodes.size()), [this](std::int64_t s) {
            // The end mark is a valid number once widened to 64 bits, so it must be translated to
            // kNoInode for the walk to stop.
            const std::uint32_t next = m_inodes[static_cast<std::size_t>(s)].nextSibling;
            return next == kNoExtSlot ? kNoInode : std::int64_t{next};
        });
    for (std::int64_t& child : children) child = KeyAt(static_cast<std::size_t>(child));
    return children;
}

std::u16string ext2Class::Name(std::int64_t key) const {
    const ExtInode* r = Record(key);
    return r != nullptr ? std::u16string(m_names.Get(r->name)) : std::u16string();
}

bool ext2Class::IsFolder(std::int64_t key) const {
    const ExtInode* r = Record(key);
    return r != nullptr && r->IsFolder();
}

bool ext2Class::IsFile(std::int64_t key) const {
    const ExtInode* r = Record(key);
    return r != nullptr && r->IsFile();
}

bool ext2Class::IsDeleted(std::int64_t) const { return false; }

std::int64_t ext2Class::Size(std::int64_t key) const {
    const ExtInode* r = Record(key);
    // The size is unsigned on the disk, and a damaged one above INT64_MAX would turn negative in
    // the cast.
    return r != nullptr ? static_cast<std::int64_t>(std::min<std::uint64_t>(r->size, INT64_MAX)) : 0;
}

// Changes this one record, so the other names of a hard-linked file stay as they are. An unknown
// key is ignored.
void ext2Class::Rename(std::int64_t key, std::u16string name) {
    if (ExtInode* r = Record(key)) r->name = m_names.Add(name);
}

EntryColumnTexts ext2Class::GetTimesText(std::int64_t key) const {
    EntryColumnTexts texts;
    const ExtInode* r = Record(key);
    if (r == nullptr) return texts;
    FileTimeDateTexts(r->creation, r->access, r->modification, *m_localTime, texts);
    // The nine permission bits, lowest first: mode 0644 is 0x1A4 and sets OR, GR, UW and UR. The
    // type bits above them are not shown.
    texts.attributes = JoinAttributeLetters(r->mode, {{0x1, u"-OE"},
                                                      {0x2, u"-OW"},
                                                      {0x4, u"-OR"},
                                                      {0x8, u"-GE"},
                                                      {0x10, u"-GW"},
                                                      {0x20, u"-GR"},
                                                      {0x40, u"-UE"},
                                                      {0x80, u"-UW"},
                                                      {0x100, u"-UR"}});
    return texts;
}

std::u16string ext2Class::GetSizeText(std::int64_t key) const { return SizeText(Size(key)); }

ExtFileTimes ext2Class::GetFileTimes(std::int64_t key) const {
    const ExtInode* r = Record(key);
    if (r == nullptr) return {};
    // The first time is the inode's change time, which ReadInodeTable stored as the creation time.
    return {r->creation, r->access, r->modification};
}

}  // namespace vanterra
