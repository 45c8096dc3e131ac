// The Standard walk of a FAT volume, its links and top level, the row texts and the
// extraction. The rebuild is FatRebuild.cpp.

#include "engine/base/Utf16.h"
#include "engine/fs/fat/FatVolumeParser.h"

#include <algorithm>

#include "engine/base/NumberText.h"
#include "engine/base/ProgressThrottle.h"
#include "engine/fs/RowTexts.h"
#include "engine/fs/fat/FatSlotDecoder.h"
#include "engine/fs/fat/FatTraitRows.h"

namespace vanterra {
namespace {

// A directory holds at most this many slots.
constexpr std::int64_t kMaxDirectoryBytes = 65536 * 32;
constexpr std::uint8_t kDot = '.';

// The stored DOS fields as the list prints them, without conversion.
CivilTime StoredClock(std::uint16_t date, std::uint16_t time) {
    // The date packs the year since 1980 in its top 7 bits, then 4 bits of month and 5 of day:
    // 0x5A21 gives 45, 1 and 1, so 1 January 2025. No field is range-checked, so a zero date comes
    // out as month 0, day 0 of 1980.
    CivilTime c;
    c.year = 1980 + (date >> 9);
    c.month = (date >> 5) & 0x0F;
    c.day = date & 0x1F;
    c.hour = time >> 11;
    c.minute = (time >> 5) & 0x3F;
    return c;
}

// The cluster number is split in the slot, its high half at byte 20 and its low half at byte 26: 1
// and 2 make 0x10002.
std::uint32_t SlotCluster(ByteView slot) { return std::uint32_t{slot.Le16(20)} << 16 | slot.Le16(26); }

}  // namespace

// The base is constructed before m_entries, as bases come ahead of members. The flavour is held by
// reference and must outlive the parser.
FatVolumeParser::FatVolumeParser(const FatFlavour& flavour)
    : TableKeptParser(m_entries), m_flavour(flavour), m_localTime(SystemLocalTime()), m_oem(&SystemOemTable()) {}

FatVolumeParser::~FatVolumeParser() = default;

const ParserTraits& FatVolumeParser::Traits() const { return m_flavour.fat32 ? kFat32Traits : kFat16Traits; }

// ---- Standard mode ----

ScanOutcome FatVolumeParser::Scan(ScanMode, readWriteInterface* reader, std::u16string_view rootName) {
    // A null reader leaves the one from an earlier call in m_pReader.
    if (reader != nullptr) m_pReader = reader;
    Init(reader, rootName);
    // Must come before CheckBootSector, which clips the cluster count to VolumeBytes and so to
    // this size.
    m_nVolumeSize = VolumeSize();
    // Both flags change how the walk reads directories, one by not following chains and the other
    // by skipping consumed slots, so a Standard run must clear what a rebuild on the same object
    // may have set.
    m_bDriveFormatted = false;
    m_bRebuilding = false;
    // ScanTree relies on the geometry, cluster count and chain that a successful check sets.
    if (!CheckBootSector()) return Refusal();
    SetStatus(m_flavour.findingStatus);
    ScanTree();
    SetStatus(u"maintaining tree Structure in vector...");
    LinkTree();
    SetStatus(u"Creating Tree Structure....");
    FillTree();
    SetStatus(u"Tree Structure Created.");
    if (m_flavour.showsProgress) {
        ProgressRange(100);
        ProgressPosition(100);
    }
    return ScanOutcome::CommonEnd(EndResult(), Traits().recycle->runs, BoxStyle::Titled, u"done...");
}

ScanOutcome FatVolumeParser::Refusal() const {
    ScanOutcome outcome;
    outcome.result = ScanResult::NotThisFileSystem;
    outcome.Then(EndStep::Kind::EnableBack)
        .Then(EndStep::Kind::Box, std::u16string(m_flavour.notThisFormat), m_flavour.notThisFormatStyle);
    outcome.jobControlsStay = true;
    return outcome;
}

// The recorded size holds unless it is missing or runs past the disk: size 1000 with 800 bytes
// left gives 800. A negative disk value clips nothing, and when there is no size either the result
// is 0.
std::int64_t FatVolumeParser::VolumeBytes() const {
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    std::int64_t size = m_nVolumeSize;
    if (size <= 0 || (disk >= 0 && size > disk)) size = disk;
    return std::max<std::int64_t>(size, 0);
}

bool FatVolumeParser::CheckBootSector() {
    m_bBootValid = false;
    std::uint8_t boot[512];
    ReadVolume(0, boot, sizeof boot);
    m_bpb = DecodeFatBootSector(ByteView(boot, sizeof boot));
    m_nSectorsPerCluster = m_bpb.sectorsPerCluster;
    // A FAT12 volume is refused by both flavours. The geometry below is taken over only after this
    // test, though m_bpb and m_nSectorsPerCluster have already changed.
    if (!m_bpb.valid || m_bpb.fat32 != m_flavour.fat32 || m_bpb.IsFat12()) return false;
    m_bBootValid = true;
    m_nClusterBytes = m_bpb.clusterBytes;
    m_nDataOffset = m_bpb.dataOffset;
    m_nRootDirOffset = m_bpb.rootDirOffset;
    m_nRootDirBytes = m_bpb.rootDirBytes;
    // The clusters the boot sector counts, as far as the volume holds them.
    const std::int64_t volume = VolumeBytes();
    // Only whole clusters count: a volume of 1,000,000 bytes with data from 200,000 and clusters
    // of 4096 holds 195. A data area starting at or past the volume's end holds none.
    const std::uint64_t held =
        volume > m_nDataOffset ? static_cast<std::uint64_t>((volume - m_nDataOffset) / m_nClusterBytes) : 0;
    // Clusters are numbered from 2, so a count of 0xFFF5 makes 0xFFF6 the highest number, just
    // below the bad-cluster mark 0xFFF7. The FAT32 limit stops below 0x0FFFFFF7 in the same way.
    const std::uint64_t limit = m_flavour.fat32 ? 0x0FFFFFF5 : 0xFFF5;
    m_nClusterCount = static_cast<std::uint32_t>(std::min({m_bpb.dataClusters, held, limit}));
    // Built last because it takes the clipped count, the same one IsDataCluster tests against.
    m_chain = std::make_unique<FatChain>(m_flavour.fat32 ? FatWidth::Fat32 : FatWidth::Fat16, Reader(),
                                         m_bpb.fatOffset, static_cast<std::uint64_t>(m_bpb.fatBytes), m_nClusterCount);
    return true;
}

void FatVolumeParser::ResetRun() {
    m_entries.Clear();
    // Indexed by the cluster number itself, so the two unused numbers 0 and 1 need room too and
    // the highest index is the count plus 1. The count must be final before this runs.
    m_claimedClusters.assign(std::size_t{m_nClusterCount} + 2, false);
}

std::int64_t FatVolumeParser::ClusterOffset(std::uint64_t cluster) const {
    // Cluster 2 is the first of the data area, so cluster 5 lies three clusters in, 12,288 bytes
    // with clusters of 4096. Numbers 0 and 1 would land before the data area, so callers test with
    // IsDataCluster first.
    return m_nDataOffset + static_cast<std::int64_t>(cluster - 2) * m_nClusterBytes;
}

std::uint32_t FatVolumeParser::ClusterLimit(std::uint32_t limit) const {
    // The slot cap is 2,097,152 bytes, which is 512 clusters of 4096 or 64 of 32,768. The floor of
    // 512 keeps an unset cluster size from dividing by zero.
    const auto fit = static_cast<std::uint32_t>(kMaxDirectoryBytes / std::max<std::int64_t>(m_nClusterBytes, 512));
    return std::min(limit, fit);
}

std::vector<std::uint32_t> FatVolumeParser::DirectoryClusters(std::uint32_t first, std::uint32_t limit) {
    std::vector<std::uint32_t> clusters;
    // IsDataCluster has to come before the lookup, since it is what keeps the index inside
    // m_claimedClusters.
    if (limit == 0 || !IsDataCluster(first) || m_claimedClusters[first]) return clusters;
    // With no FAT to follow, only the first cluster is known to belong to the directory.
    if (m_bDriveFormatted || !m_chain) {
        m_claimedClusters[first] = true;
        clusters.push_back(first);
        return clusters;
    }
    for (const DataRun& run : m_chain->Runs(first, limit))
        for (std::uint64_t i = 0; i < run.clusterCount; ++i) {
            const auto cluster = static_cast<std::uint32_t>(run.startCluster + static_cast<std::int64_t>(i));
            // The clusters gathered so far are kept. Because each is claimed as it is added, a
            // chain that turns back on itself ends here too: 5, 6, 5 gives 5 and 6.
            if (!IsDataCluster(cluster) || m_claimedClusters[cluster]) return clusters;
            m_claimedClusters[cluster] = true;
            clusters.push_back(cluster);
        }
    return clusters;
}

FatVolumeParser::DirectoryPieces FatVolumeParser::PiecesOf(const std::vector<std::uint32_t>& clusters) const {
    DirectoryPieces pieces;
    pieces.pieceBytes = m_nClusterBytes;
    for (const std::uint32_t c : clusters) pieces.offsets.push_back(ClusterOffset(c));
    return pieces;
}

// Has to make the first record after ResetRun. Index 0 stands for the root: entries of the root
// carry it as their parent, and FillTree leaves the record itself out.
void FatVolumeParser::StartTable(ByteView firstSlot, bool pseudoFields) {
    FatEntry dummy;
    if (!pseudoFields) ReadSlotFields(firstSlot, dummy);
    dummy.attributes = pseudoFields ? 0x0F : dummy.attributes;
    dummy.name = u"DUMMY ENTRY";
    dummy.pseudo = true;
    Keep(dummy);
}

std::uint32_t FatVolumeParser::Keep(const FatEntry& e) {
    // These flags are what later code asks the table for through Has and IsFolder, so a mark left
    // out here is lost to the walk and the extraction.
    const auto flags = static_cast<std::uint8_t>((e.IsFolder() ? EntryTable::kFolder : 0) |
                                                 (e.deleted != 0 ? EntryTable::kDeleted : 0) |
                                                 (e.pseudo ? EntryTable::kPseudo : 0));
    return m_entries.Append(e.name, e.parent, flags, e);
}

bool FatVolumeParser::AppendRecord(std::uint32_t parent, std::int64_t slotOffset) {
    m_current.parent = parent;
    // The size before the append is the index the record will get; ParseDirectory queues folders
    // by it.
    m_current.index = static_cast<std::uint32_t>(m_entries.Size());
    m_current.pseudo = false;
    if (Keep(m_current) == kNoKey) return false;
    // One bit stands for 32 bytes of the volume, so the slot at offset 4096 is bit 128. A negative
    // offset means there is no slot to mark.
    if (m_bRebuilding && slotOffset >= 0 && static_cast<std::uint64_t>(slotOffset / 32) < m_consumedSlots.size())
        m_consumedSlots[static_cast<std::size_t>(slotOffset / 32)] = true;
    return true;
}

// False means only that the first slots do not fit a directory. Stopping early, at the slot cap,
// at an end mark or on a full table, still returns true, and the records already appended stay.
bool FatVolumeParser::ParseDirectory(std::uint32_t folder, const DirectoryPieces& pieces, const DirectoryCheck& check,
                                     std::vector<std::uint32_t>& folders) {
    // Also covers a fixed root of no bytes; the buffer below needs a positive size.
    if (pieces.pieceBytes <= 0) return false;
    // One decoder serves all pieces, so what it holds from slot to slot carries over a cluster
    // boundary but not into the next directory.
    FatSlotDecoder decoder(*m_oem);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(pieces.pieceBytes, kMaxDirectoryBytes)));
    std::int64_t slotNumber = 0;
    for (const std::int64_t offset : pieces.offsets) {
        ReadVolume(offset, buffer.data(), buffer.size());
        for (std::size_t pos = 0; pos + 32 <= buffer.size(); pos += 32, ++slotNumber) {
            // The number runs on across pieces, so this caps the whole directory and not each
            // cluster.
            if (slotNumber >= 65536) return true;
            const ByteView slot(buffer.data() + pos, 32);
            const std::int64_t at = offset + static_cast<std::int64_t>(pos);
            // A sub-directory starts with "." (and, where asked, ".." naming its parent).
            if (slotNumber == 0 && !check.root && slot.U8(0) != kDot) return false;
            // A cluster reused by another folder also starts with ".", but its ".." names a
            // different parent. This is what tells the two apart.
            if (slotNumber == 1 && check.checkDotDot &&
                (slot.U8(0) != kDot || slot.U8(1) != kDot || SlotCluster(slot) != check.parentCluster))
                return false;
            if (m_bRebuilding) {
                if (slot.U8(11) == 0xCD) return true;
                const auto bit = static_cast<std::uint64_t>(at / 32);
                // Leaves the slot loop, not the directory: the rest of this piece is skipped and
                // reading goes on with the next one. The breaks inside the switch below end only
                // the switch.
                if (bit < m_consumedSlots.size() && m_consumedSlots[static_cast<std::size_t>(bit)]) break;
            }
            switch (decoder.Feed(slot, m_current)) {
            case FatSlotKind::EndMark:
                // Otherwise reading goes on past the mark, so entries still lying behind it are
                // listed too.
                if (!check.root && m_flavour.endMarkEndsSubdirectory) return true;
                break;
            case FatSlotKind::Entry:
                if (!AppendRecord(folder, at)) return true;
                // The vector may be the very queue WalkFolders is going through; the push then
                // lengthens its loop.
                if (m_current.IsFolder()) folders.push_back(m_current.index);
                break;
            default: break;
            }
        }
    }
    return true;
}

// Two breadth-first passes over queues that grow while they are read. ParseDirectory may
// reallocate them, so they are walked by index and each folder number is copied out before use.
void FatVolumeParser::WalkFolders(std::vector<std::uint32_t> folders, std::uint32_t limitTop, std::uint32_t limitSub) {
    // The live tree first: a cluster it reads is its own, whatever a deleted folder names.
    std::vector<std::uint32_t> deleted;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!Continue()) return;
        const std::uint32_t folder = folders[i];
        if (m_entries.Has(folder, EntryTable::kDeleted)) {
            deleted.push_back(folder);
            continue;
        }
        // Parent 0 is the root's record, so such a folder is a top-level one.
        const std::uint32_t limit = ClusterLimit(m_entries.Parent(folder) == 0 ? limitTop : limitSub);
        const std::vector<std::uint32_t> clusters = DirectoryClusters(m_entries.Fields(folder).FirstCluster(), limit);
        // The default check asks for "." in the first slot but does not compare "..", as the
        // folder was reached through a live entry.
        if (!clusters.empty()) ParseDirectory(folders[i], PiecesOf(clusters), {}, folders);
    }
    // A deleted folder's chain is gone: its first cluster is read when no live folder took it
    // and its ".." still names the folder's parent; all under it is read the same way.
    for (std::size_t i = 0; i < deleted.size(); ++i) {
        if (!Continue()) return;
        const std::uint32_t index = deleted[i];
        const std::uint32_t first = m_entries.Fields(index).FirstCluster();
        if (!IsDataCluster(first) || m_claimedClusters[first]) continue;
        // Claimed before its contents are tested, so a second deleted folder naming the same
        // cluster is not tried, even if this one proves to be no directory.
        m_claimedClusters[first] = true;
        const std::uint32_t parent = m_entries.Parent(index);
        DirectoryCheck check;
        // Under "ORPHAN ENTRY" the parent is unknown; the root's children name cluster 0.
        check.checkDotDot = !m_entries.Has(parent, EntryTable::kPseudo) || parent == 0;
        check.parentCluster = parent == 0 ? 0 : m_entries.Fields(parent).FirstCluster();
        // Folders found here join the deleted queue even when their own slot is unmarked, so they
        // too are read from a single cluster with the ".." test.
        ParseDirectory(index, PiecesOf({first}), check, deleted);
    }
}

void FatVolumeParser::ScanTree() {
    ResetRun();
    DirectoryPieces root;
    std::vector<std::uint32_t> folders;
    if (m_flavour.fat32) {
        // The FAT32 root is a chain like any folder's, and its clusters are claimed, so an entry
        // pointing back at the root is not read again. The FAT16 root lies outside the clusters
        // and claims none.
        root = PiecesOf(DirectoryClusters(m_bpb.rootCluster, ClusterLimit(UINT32_MAX)));
    } else {
        root.offsets.push_back(m_nRootDirOffset);
        root.pieceBytes = m_nRootDirBytes;
    }
    // Stays zeroed when the root has no readable cluster, so the table still gets its record 0.
    std::uint8_t first[32] = {};
    if (!root.offsets.empty()) ReadVolume(root.offsets.front(), first, sizeof first);
    StartTable(ByteView(first, sizeof first), false);
    if (Continue()) {
        DirectoryCheck check;
        check.root = true;
        ParseDirectory(0, root, check, folders);
        // Without a limit from the caller, ClusterLimit's slot cap alone bounds each live folder.
        WalkFolders(std::move(folders), UINT32_MAX, UINT32_MAX);
    }
}

void FatVolumeParser::LinkTree() {
    if (m_flavour.showsProgress) {
        ProgressRange(1000);
        ProgressPosition(0);
    }
    m_entries.LinkByParent();
    if (m_flavour.showsProgress) ProgressPosition(1000);
}

void FatVolumeParser::FillTree() {
    ProgressThrottle throttle;
    const auto count = static_cast<std::int64_t>(m_entries.Size());
    throttle.SetRange(0, count - 1);
    for (std::int64_t i = 0; i < count; ++i) {
        if (throttle.ShouldReport(i)) SetStatus(FormatText(u"filling entry =%d in tree ", {i}));
        // Record 0 stands for the root itself and must not appear among its own children. Deeper
        // records are not inserted here.
        if (i != 0 && m_entries.Parent(i) == 0)
            InsertTopLevel(m_entries.NameView(i), m_entries.IsFolder(i), i, IsDeleted(i));
    }
    ExpandRoot();
}

// ---- the view ----

std::int64_t FatVolumeParser::Size(std::int64_t key) const {
    return ValidIndex(key) ? m_entries.Fields(key).size : 0;
}

std::u16string FatVolumeParser::GetSizeText(std::int64_t key) const { return SizeText(Size(key)); }

EntryColumnTexts FatVolumeParser::GetTimesText(std::int64_t key) const {
    EntryColumnTexts texts;
    if (!ValidIndex(key) || m_entries.Has(key, EntryTable::kPseudo)) return texts;
    const FatFields& e = m_entries.Fields(key);
    texts.creationTime = DateText(StoredClock(e.createDate, e.createTime));
    texts.modificationTime = DateText(StoredClock(e.writeDate, e.writeTime));
    // DOS stores no time of day for the last access, so this column prints a date alone.
    const CivilTime access = StoredClock(e.accessDate, 0);
    texts.accessTime = FormatText(u"%02d/%02d/%d ", {access.month, access.day, access.year});
    texts.attributes = JoinAttributeLetters(e.attributes, {{0x01, u"-R"}, {0x02, u"-H"}, {0x04, u"-S"}, {0x20, u"-A"}});
    return texts;
}

std::u16string FatVolumeParser::SaveName(std::int64_t key) const {
    if (!ValidIndex(key)) return {};
    if (m_entries.IsFolder(key)) return Name(key);
    return TrimWhiteSpace(m_entries.NameView(key));
}

FileTimes FatVolumeParser::GetFileTimes(std::int64_t key) const {
    FileTimes times;
    if (!ValidIndex(key) || m_entries.Has(key, EntryTable::kPseudo)) return times;
    const FatFields& e = m_entries.Fields(key);
    const auto utc = [this](std::uint16_t date, std::uint16_t time, int tenths) -> FileTime {
        CivilTime civil;
        FileTime ticks = 0;
        if (!DosDateTimeToCivil(date, time, civil)) return 0;
        // The field counts units of 10 ms up to 199 and refines the two-second step of the DOS
        // time: 150 adds 1 second and 500 milliseconds. Larger values are ignored.
        if (tenths > 0 && tenths < 200) {
            civil.second += tenths / 100;
            civil.milliseconds = tenths % 100 * 10;
        }
        // A time that cannot be converted becomes 0, the same as a date that does not decode.
        return m_localTime->ToUtc(civil, ticks) ? ticks : 0;
    };
    times.creation = utc(e.createDate, e.createTime, e.createTenths);
    // With no stored time of day, the access time is midnight local time.
    times.access = utc(e.accessDate, 0, 0);
    times.modification = utc(e.writeDate, e.writeTime, 0);
    return times;
}

// The key must already be valid, as the fields are read without a test; FileLayoutOf makes sure of
// it.
std::vector<DataRun> FatVolumeParser::FileRuns(std::int64_t key, bool& overwritten) const {
    overwritten = false;
    const FatFields& e = m_entries.Fields(key);
    if (e.size == 0 || m_nClusterBytes <= 0) return {};
    const std::uint64_t clusters = ClustersFor(e.size, static_cast<std::uint64_t>(m_nClusterBytes));
    const std::uint32_t first = e.FirstCluster();
    // After a format there is no FAT to ask which clusters are in use, so the run is taken without
    // that test.
    if (m_bDriveFormatted) return DeletedFileRuns(first, clusters, m_nClusterCount);
    // Neither a chain nor the contiguous rule applies here, so no more than the first cluster is
    // claimed for the file.
    if (!m_chain) return DeletedFileRuns(first, 1, m_nClusterCount);
    // A file in a deleted folder keeps its own slot unmarked; its chain went with the folder
    // when its first cluster is free.
    const bool chainGone = m_entries.Has(key, EntryTable::kDeleted) || (IsDeleted(key) && !m_chain->InUse(first));
    if (chainGone) {
        const FatChain& chain = *m_chain;
        // The range test comes first, so a cluster number outside the volume is not reported as
        // overwritten.
        overwritten = IsDataCluster(first) && chain.InUse(first);
        return DeletedFileRuns(first, clusters, m_nClusterCount,
                               [&chain](std::uint64_t c) { return chain.InUse(c); });
    }
    // Reached by live files, and by an unmarked file in a deleted folder whose first cluster is
    // still in use.
    return m_chain->Runs(first, clusters);
}

bool FatVolumeParser::FileLayoutOf(std::int64_t key, FileLayout& layout) const {
    if (!ValidIndex(key) || m_entries.Has(key, EntryTable::kPseudo) || m_entries.IsFolder(key)) return false;
    layout.name = SaveName(key);
    layout.recordedSize = m_entries.Fields(key).size;
    layout.times = GetFileTimes(key);
    // A file is as long as its clusters reach: a size past them gives no invented bytes.
    layout.runs = FileRuns(key, layout.overwritten);
    layout.clusterSize = m_nClusterBytes;
    // The place cluster 0 would have, so that origin plus number times size equals ClusterOffset.
    // It may be negative: data from 40,000 with clusters of 32,768 gives -25,536, and cluster 2
    // still lands on 40,000.
    layout.clusterOrigin = m_nDataOffset - 2 * m_nClusterBytes;
    return true;
}

}  // namespace vanterra
