/*
 * Reads an exFAT volume in standard mode and answers the view's and the extraction's questions
 * about its records. CheckBootSector must pass first, because it sets the cluster size, offsets
 * and cluster count that the rest computes with. ReadRootDir then prepares the FAT chain and the
 * root's cluster list, ScanTree reads folder after folder into m_entries, and LinkTree and
 * FillTree turn that table into the tree. Folder reads, the allocation bitmap and file extraction
 * all get their clusters from SetRuns, which picks between the FAT, a contiguous read and the
 * bitmap. A record's key is its index in the table.
 */
#include "engine/fs/exfat/Fat64Class.h"

#include <algorithm>

#include "engine/base/NumberText.h"
#include "engine/base/ProgressThrottle.h"
#include "engine/base/Utf16.h"
#include "engine/fs/RowTexts.h"
#include "engine/fs/RunWriter.h"
#include "engine/fs/exfat/ExFatEntrySets.h"

namespace vanterra {
namespace {

// exFAT folders hold at most 256 MiB of entries.
constexpr std::int64_t kLongestFolder = std::int64_t{256} << 20;

// Expands runs into one number per cluster, in data order, so that ScanTree can claim clusters
// singly: a run of 3 from cluster 5 gives 5, 6, 7.
std::vector<std::uint32_t> ClustersOf(const std::vector<DataRun>& runs) {
    std::vector<std::uint32_t> clusters;
    for (const DataRun& run : runs)
        for (std::uint64_t i = 0; i < run.clusterCount; ++i)
            clusters.push_back(static_cast<std::uint32_t>(static_cast<std::uint64_t>(run.startCluster) + i));
    return clusters;
}

// The stamp's fields as they stand, for the row texts: no check, no conversion.
CivilTime StampAsStored(std::uint32_t stamp) {
    // The date is in the high 16 bits and the time in the low 16: 0x59216000 gives 2024-09-01
    // 12:00:00. A zero stamp gives month 0 and day 0 of 1980.
    CivilTime t;
    t.year = 1980 + static_cast<int>(stamp >> 25);
    t.month = static_cast<int>((stamp >> 21) & 0x0F);
    t.day = static_cast<int>((stamp >> 16) & 0x1F);
    t.hour = static_cast<int>((stamp >> 11) & 0x1F);
    t.minute = static_cast<int>((stamp >> 5) & 0x3F);
    t.second = static_cast<int>(stamp & 0x1F) * 2;
    return t;
}

}  // namespace

// The base is constructed before the member m_entries, so its constructor may hold on to the table
// but must not use it yet.
Fat64Class::Fat64Class() : TableKeptParser(m_entries), m_localTime(SystemLocalTime()) {}

Fat64Class::~Fat64Class() = default;

// ---- boot sector and root folder ----

Fat64Class::BootCheck Fat64Class::CheckBootSector() {
    std::uint8_t sector[512] = {};
    if (!ReadVolume(0, sector, sizeof sector)) return BootCheck::Unreadable;
    m_bootSector = DecodeExFatBootSector(ByteView(sector, sizeof sector));
    m_bBootValid = m_bootSector.Check();
    // The backup lies 12 sectors in, in the sector size the volume uses; when the main one is
    // lost each size is tried.
    m_bBackupBootValid = false;
    for (int shift = 9; shift <= 12 && !m_bBackupBootValid; ++shift) {
        if (m_bBootValid && shift != m_bootSector.bytesPerSectorShift) continue;
        std::uint8_t backup[512] = {};
        ReadVolume(kExFatBackupBootSector << shift, backup, sizeof backup);
        m_backupBootSector = DecodeExFatBootSector(ByteView(backup, sizeof backup));
        // The backup must state the sector size it was found with: shift 9 looks at byte 6144,
        // shift 12 at byte 49152. This keeps a sector that passes Check at the wrong distance from
        // being accepted.
        m_bBackupBootValid = m_backupBootSector.Check() && m_backupBootSector.bytesPerSectorShift == shift;
    }
    // The backup is already decoded at this point, but the geometry members are set from the main
    // sector alone and keep their former values on this return.
    if (!m_bBootValid) return BootCheck::NotExFat;
    m_nSectorsPerClusterShift = m_bootSector.sectorsPerClusterShift;
    m_nClusterSize = m_bootSector.ClusterSize();
    m_nFatOffset = m_bootSector.FatBytes();
    m_nHeapOffset = m_bootSector.HeapBytes();
    // Clusters the heap cannot hold within the stated volume do not exist.
    m_nClusterCount = std::min<std::int64_t>(m_bootSector.clusterCount, ClustersFrom(m_nHeapOffset, m_bootSector.VolumeBytes()));
    return BootCheck::Passed;
}

bool Fat64Class::ReadRootDir() {
    MakeFatChain();
    ExFatFields root;
    // The root has no entry set of its own, so one is made up. Its default type and flags send
    // SetRuns along the FAT unless the drive counts as formatted, and the count passed below caps
    // a chain that does not end: 2048 clusters at 128 KiB each.
    root.firstCluster = m_bootSector.firstClusterOfRootDirectory;
    root.dataLength = static_cast<std::uint64_t>(kLongestFolder);
    m_rootClusters = ClustersOf(SetRuns(root, static_cast<std::uint64_t>(std::min(m_nClusterCount, kLongestFolder / m_nClusterSize))));
    if (m_rootClusters.empty()) return false;
    // The bytes are dropped; the read just proves that the root's first cluster can be reached.
    // ScanTree reads the root again.
    std::vector<std::uint8_t> first(static_cast<std::size_t>(m_nClusterSize));
    return ReadVolume(Heap() + (std::int64_t{m_rootClusters.front()} - 2) * m_nClusterSize, first.data(), first.size());
}

// ---- FAT chains and folder clusters ----

void Fat64Class::MakeFatChain() {
    const auto count = static_cast<std::uint32_t>(std::clamp<std::int64_t>(m_nClusterCount, 0, UINT32_MAX));
    // The FAT has two 4-byte entries ahead of cluster 2's, so 1000 clusters take 4008 bytes. The
    // chain is built from the current offset and count and must be made anew when either changes.
    m_fat = std::make_unique<FatChain>(FatWidth::ExFat, Reader(), m_nFatOffset, (std::uint64_t{count} + 2) * 4, count);
}

std::vector<DataRun> Fat64Class::SetRuns(const ExFatFields& e, std::uint64_t count) const {
    const auto clusterCount = static_cast<std::uint32_t>(m_nClusterCount);
    // Tested before the deleted case, so a deleted set flagged NoFatChain is taken as contiguous
    // without asking the bitmap.
    if (e.NoFatChain() || m_bDriveFormatted) return DeletedFileRuns(e.firstCluster, count, clusterCount);
    if (e.IsDeletedSet()) {
        if (!m_bitmap.Known()) return DeletedFileRuns(e.firstCluster, count, clusterCount);
        return DeletedFileRuns(e.firstCluster, count, clusterCount,
                               [this](std::uint64_t c) { return m_bitmap.InUse(static_cast<std::int64_t>(c)); });
    }
    return m_fat ? m_fat->Runs(e.firstCluster, count) : std::vector<DataRun>{};
}

bool Fat64Class::AllocationBitmap::InUse(std::int64_t cluster) const {
    // Bit 0 of byte 0 stands for cluster 2: cluster 13 is bit 11, which is bit 3 of byte 1.
    // Clusters outside the bitmap count as free.
    const std::int64_t bit = cluster - 2;
    if (bit < 0 || bit / 8 >= static_cast<std::int64_t>(bits.size())) return false;
    return (bits[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1;
}

void Fat64Class::LoadBitmap(std::uint32_t firstCluster, std::uint64_t length) {
    // Cleared first, so each early return below leaves Known() false and deleted sets are then
    // read without the bitmap.
    m_bitmap.bits.clear();
    // One bit per cluster: 1000 clusters need 125 bytes. A bitmap that states or yields fewer is
    // refused whole, because InUse would report the clusters past its end as free.
    const auto needed = static_cast<std::int64_t>(ClustersFor(static_cast<std::uint64_t>(m_nClusterCount), 8));
    if (!ClusterInHeap(firstCluster) || length < static_cast<std::uint64_t>(needed)) return;
    ExFatFields bitmap;
    bitmap.firstCluster = firstCluster;
    std::vector<std::uint8_t> bits = ReadClusters(ClustersOf(SetRuns(bitmap, ClustersFor(static_cast<std::uint64_t>(needed), static_cast<std::uint64_t>(m_nClusterSize)))));
    if (static_cast<std::int64_t>(bits.size()) < needed) return;
    bits.resize(static_cast<std::size_t>(needed));
    m_bitmap.bits = std::move(bits);
}

std::vector<std::uint32_t> Fat64Class::FolderClusters(const ExFatFields& folder) const {
    const auto longest = static_cast<std::uint64_t>(std::min(m_nClusterCount, kLongestFolder / m_nClusterSize));
    // At least one cluster is asked for even when the length is 0. std::clamp needs its bounds in
    // order, so `longest` must be at least 1, which takes a heap with clusters in it.
    const std::uint64_t count = std::clamp<std::uint64_t>(ClustersFor(folder.dataLength, static_cast<std::uint64_t>(m_nClusterSize)), 1, longest);
    // A live chain ends by itself; the other ways have nothing but the folder's length.
    const bool chained = !folder.NoFatChain() && !folder.IsDeletedSet() && !m_bDriveFormatted;
    return ClustersOf(SetRuns(folder, chained ? longest : count));
}

std::vector<std::uint8_t> Fat64Class::ReadClusters(const std::vector<std::uint32_t>& clusters) const {
    std::vector<std::uint8_t> bytes(clusters.size() * static_cast<std::size_t>(m_nClusterSize));
    // Each cluster's bytes land at its place in the list, whatever its place on disk: 6, 7, 8, 20
    // becomes one read of three clusters and one of a single cluster.
    for (std::size_t i = 0; i < clusters.size();) {
        // Consecutive clusters are read with one call.
        std::size_t n = 1;
        while (i + n < clusters.size() && clusters[i + n] == clusters[i] + n) ++n;
        ReadVolume(Heap() + (std::int64_t{clusters[i]} - 2) * m_nClusterSize,
                   bytes.data() + i * static_cast<std::size_t>(m_nClusterSize), n * static_cast<std::size_t>(m_nClusterSize));
        i += n;
    }
    return bytes;
}

// ---- the standard scan ----

ExFatEntry Fat64Class::PseudoEntry(const char16_t* name, std::uint32_t index) const {
    ExFatEntry e;
    e.type = 0x85;
    e.attributes = 0x10;
    e.name = name;
    e.index = index;
    e.pseudo = true;
    return e;
}

std::uint32_t Fat64Class::Keep(const ExFatEntry& e) {
    const auto flags = static_cast<std::uint8_t>((e.IsFolder() ? EntryTable::kFolder : 0) |
                                                 (e.IsDeletedSet() ? EntryTable::kDeleted : 0) |
                                                 (e.pseudo ? EntryTable::kPseudo : 0) |
                                                 // The table's first entry stands for the root: no record of its own.
                                                 (m_entries.Empty() ? EntryTable::kNotRecord : 0));
    // The flags are worked out before this call, so the Empty() test above marks just the first
    // record. Name and parent are passed separately because ExFatFields does not hold them.
    return m_entries.Append(e.name, e.parent, flags, e);
}

void Fat64Class::ScanTree() {
    m_entries.Clear();
    // This must be the first record: it gets key 0, which the root's sets then name as their
    // parent.
    Keep(PseudoEntry(u"DUMMY ENTRY", 0));
    // Indexed by cluster number, hence the two extra places for the unused numbers 0 and 1. The
    // lookups have no bounds check, so cluster lists must stay below m_nClusterCount + 2.
    std::vector<bool> claimed(static_cast<std::size_t>(m_nClusterCount + 2));
    // The folders still to read: the record that stands for each, with its clusters.
    struct Pending {
        std::uint32_t record;
        std::vector<std::uint32_t> clusters;
    };
    // Gives a folder the clusters nobody has taken yet and marks them. If 5 and 6 are claimed, a
    // folder listing 6 and 7 gets 7. A folder that points back to its ancestor gets none, which
    // ends loops.
    auto claim = [&](std::vector<std::uint32_t> clusters) {
        std::erase_if(clusters, [&](std::uint32_t c) { return claimed[c]; });
        for (const std::uint32_t c : clusters) claimed[c] = true;
        return clusters;
    };
    std::vector<Pending> stack;
    std::vector<std::uint32_t> deletedFolders;
    bool bitmapNoted = false;
    // Live folders first, so that a deleted folder whose clusters were reused reads only what
    // no live folder holds.
    for (int round = 0; round < 2; ++round) {
        if (round == 0) {
            stack.push_back({0, claim(m_rootClusters)});
        } else {
            // Clusters are claimed here, before any of these folders is read. Going backwards, the
            // last one found claims first where two share clusters, while the first one found ends
            // on top of the stack and is read first.
            for (auto it = deletedFolders.rbegin(); it != deletedFolders.rend(); ++it)
                stack.push_back({*it, claim(FolderClusters(At(*it)))});
        }
        while (!stack.empty()) {
            // A stop ends the reading but keeps the records already in the table.
            if (!Continue()) break;
            const Pending folder = std::move(stack.back());
            stack.pop_back();
            const std::vector<std::uint8_t> bytes = ReadClusters(folder.clusters);
            const ExFatFolderSets sets = DecodeFolder(ByteView(bytes.data(), bytes.size()));
            // The bitmap is named in the root, which is read first, so it is loaded before the
            // second round asks FolderClusters about deleted folders.
            if (folder.record == 0 && !bitmapNoted && sets.bitmap.found) {
                bitmapNoted = true;
                LoadBitmap(sets.bitmap.firstCluster, sets.bitmap.length);
            }
            std::vector<Pending> inner;
            for (const ExFatDecodedSet& set : sets.sets) {
                ExFatEntry e = set.entry;
                e.parent = folder.record;
                e.index = Keep(e);
                // The table is full, so the scan ends with what it holds.
                if (e.index == kNoKey) return;
                if (!e.IsFolder()) continue;
                // Put off in the first round only. In the second, a deleted folder inside another
                // goes straight on the stack.
                if (round == 0 && e.IsDeletedSet()) {
                    deletedFolders.push_back(e.index);
                    continue;
                }
                // A folder left with no clusters keeps its record but is not read, so it has no
                // children.
                std::vector<std::uint32_t> clusters = claim(FolderClusters(e));
                if (!clusters.empty()) inner.push_back({e.index, std::move(clusters)});
            }
            // Pushed in reverse so that the first subfolder is popped first: the tree is read
            // depth first, in the order of the entries.
            for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back(std::move(*it));
        }
    }
}

void Fat64Class::LinkTree() {
    // The root's record (key 0, its own parent) is nobody's child.
    m_entries.LinkByParent();
}

void Fat64Class::FillTree() {
    ProgressThrottle throttle;
    const auto count = static_cast<std::int64_t>(m_entries.Size());
    throttle.SetRange(0, count);
    for (std::int64_t i = 0; i < count; ++i) {
        if (throttle.ShouldReport(i)) SetStatus(FormatText(u"filling entry =%d in tree ", {i}));
        // Record 0 has parent 0 too, so it needs its own test to stay out of the top level.
        if (m_entries.Parent(i) != 0 || i == 0) continue;
        InsertTopLevel(m_entries.NameView(i), m_entries.IsFolder(i), i, m_entries.Has(i, EntryTable::kDeleted));
    }
    ExpandRoot();
}

// ---- the view ----

std::int64_t Fat64Class::Size(std::int64_t key) const {
    if (!ValidIndex(key) || Pseudo(key)) return 0;
    // Uses the valid length, not the allocated data length. The cap keeps a damaged value above
    // INT64_MAX from turning negative in the cast.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(At(key).validDataLength, INT64_MAX));
}

std::u16string Fat64Class::SaveName(std::int64_t key) const {
    return ValidIndex(key) ? TrimWhiteSpace(m_entries.NameView(key)) : std::u16string();
}

bool Fat64Class::IsSaveableFolder(std::int64_t key) const { return IsRecord(key) && IsFolder(key) && HasChildren(key); }

EntryColumnTexts Fat64Class::GetTimesText(std::int64_t key) const {
    EntryColumnTexts texts;
    if (!ValidIndex(key) || Pseudo(key)) return texts;
    const ExFatFields& e = At(key);
    // These texts show the stored clock time with no UTC offset applied, so they can differ from
    // what GetFileTimes returns.
    texts.creationTime = DateText(StampAsStored(e.created));
    texts.accessTime = DateText(StampAsStored(e.accessed));
    texts.modificationTime = DateText(StampAsStored(e.modified));
    texts.attributes = JoinAttributeLetters(e.attributes & 0xFF, {{0x01, u"-R"}, {0x02, u"-H"}, {0x04, u"-S"}, {0x20, u"-A"}});
    return texts;
}

std::u16string Fat64Class::GetSizeText(std::int64_t key) const { return SizeText(Size(key)); }

FileTimes Fat64Class::GetFileTimes(std::int64_t key) const {
    FileTimes times;
    if (!ValidIndex(key) || Pseudo(key)) return times;
    const ExFatFields& e = At(key);
    auto convert = [this](std::uint32_t stamp, std::uint8_t utcOffset) -> FileTime {
        CivilTime civil;
        FileTime ticks = 0;
        if (!DosDateTimeToCivil(static_cast<std::uint16_t>(stamp >> 16), static_cast<std::uint16_t>(stamp), civil))
            return 0;
        // Bit 7 tells whether the offset is valid. When it is clear the stamp is taken as local
        // time. A stamp that cannot be converted gives 0.
        if ((utcOffset & 0x80) == 0) return m_localTime->ToUtc(civil, ticks) ? ticks : 0;
        if (!CivilToFileTime(civil, ticks)) return 0;
        // A signed count of quarter hours east of UTC, in the low seven bits.
        const int quarters = (utcOffset & 0x40) != 0 ? (utcOffset & 0x7F) - 0x80 : (utcOffset & 0x7F);
        // For 0x84 the low bits are 4, one hour east, so 12:00 becomes 11:00 UTC. For 0xF0 they
        // are 0x70, which reads as -16, four hours west, so 12:00 becomes 16:00 UTC.
        const std::int64_t shift = std::int64_t{quarters} * 15 * 60 * static_cast<std::int64_t>(kTicksPerSecond);
        const std::int64_t utc = static_cast<std::int64_t>(ticks) - shift;
        return utc > 0 ? static_cast<FileTime>(utc) : 0;
    };
    times.creation = convert(e.created, e.createdUtcOffset);
    times.access = convert(e.accessed, e.accessedUtcOffset);
    times.modification = convert(e.modified, e.modifiedUtcOffset);
    return times;
}

// ---- extraction ----

std::vector<DataRun> Fat64Class::FileRuns(std::int64_t key, bool& overwritten) const {
    // The key is used unchecked here, so the caller must pass a valid one, as FileLayoutOf does.
    const ExFatFields& e = At(key);
    overwritten = e.IsDeletedSet() && !m_bDriveFormatted && m_bitmap.Known() &&
                  m_bitmap.InUse(static_cast<std::int64_t>(e.firstCluster));
    if (Pseudo(key) || m_nClusterSize <= 0 || overwritten) return {};
    // The cap at the heap's cluster count keeps a damaged length from asking for more clusters
    // than exist.
    return SetRuns(e, std::min(ClustersFor(e.validDataLength, static_cast<std::uint64_t>(m_nClusterSize)),
                               static_cast<std::uint64_t>(m_nClusterCount)));
}

bool Fat64Class::FileLayoutOf(std::int64_t key, FileLayout& layout) const {
    if (!IsRecord(key) || Pseudo(key)) return false;
    layout.name = SaveName(key);
    layout.recordedSize = Size(key);
    layout.times = GetFileTimes(key);
    layout.runs = FileRuns(key, layout.overwritten);
    layout.clusterSize = m_nClusterSize;
    // Where cluster 0 would lie, so that origin + cluster * size needs no correction by 2. With
    // the heap at 1024 KiB and 128 KiB clusters the origin is 768 KiB, and cluster 2 falls on 1024
    // KiB again.
    layout.clusterOrigin = Heap() - 2 * m_nClusterSize;
    return true;
}

}  // namespace vanterra
