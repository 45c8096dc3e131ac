#include "engine/fs/exfat/Fat64Class.h"

#include <algorithm>
#include <unordered_set>

#include "engine/base/NumberText.h"
#include "engine/base/ProgressThrottle.h"
#include "engine/fs/LinkedChildren.h"
#include "engine/fs/RowTexts.h"
#include "engine/fs/RunWriter.h"
#include "engine/fs/exfat/ExFatEntrySets.h"

namespace vanterra {
namespace {

// exFAT folders hold at most 256 MiB of entries.
constexpr std::int64_t kLongestFolder = std::int64_t{256} << 20;

std::int64_t CeilDiv(std::uint64_t bytes, std::int64_t unit) {
    return static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(unit) +
                                     (bytes % static_cast<std::uint64_t>(unit) != 0 ? 1 : 0));
}

std::u16string Trimmed(std::u16string_view name) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::size_t b = 0, e = name.size();
    while (b < e && blank(name[b])) ++b;
    while (e > b && blank(name[e - 1])) --e;
    return std::u16string(name.substr(b, e - b));
}

// The stamp's fields as they stand, for the row texts: no check, no conversion.
CivilTime StampAsStored(std::uint32_t stamp) {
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

Fat64Class::Fat64Class() : m_localTime(SystemLocalTime()) {}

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
        m_bBackupBootValid = m_backupBootSector.Check() && m_backupBootSector.bytesPerSectorShift == shift;
    }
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
    m_rootClusters = Chain(m_bootSector.firstClusterOfRootDirectory, std::min(m_nClusterCount, kLongestFolder / m_nClusterSize));
    if (m_rootClusters.empty()) return false;
    std::vector<std::uint8_t> first(static_cast<std::size_t>(m_nClusterSize));
    return ReadVolume(Heap() + (std::int64_t{m_rootClusters.front()} - 2) * m_nClusterSize, first.data(), first.size());
}

// ---- FAT chains and folder clusters ----

std::vector<std::uint32_t> Fat64Class::Chain(std::uint32_t first, std::int64_t limit) const {
    std::vector<std::uint32_t> clusters;
    if (!ClusterInHeap(first) || limit <= 0) return clusters;
    std::unordered_set<std::uint32_t> seen;
    // The FAT is read a sector at a time; a chain mostly stays within one.
    std::uint8_t sector[512];
    std::int64_t held = -1;
    for (std::uint32_t c = first; ClusterInHeap(c) && seen.insert(c).second;) {
        clusters.push_back(c);
        if (static_cast<std::int64_t>(clusters.size()) >= limit || m_bDriveFormatted) break;
        const std::int64_t at = m_nFatOffset + std::int64_t{c} * 4;
        if (at / 512 != held) {
            held = at / 512;
            if (!ReadVolume(held * 512, sector, sizeof sector)) break;
        }
        c = ByteView(sector, sizeof sector).Le32(static_cast<std::size_t>(at % 512));
    }
    return clusters;
}

bool Fat64Class::AllocationBitmap::InUse(std::int64_t cluster) const {
    const std::int64_t bit = cluster - 2;
    if (bit < 0 || bit / 8 >= static_cast<std::int64_t>(bits.size())) return false;
    return (bits[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1;
}

void Fat64Class::LoadBitmap(std::uint32_t firstCluster, std::uint64_t length) {
    m_bitmap.bits.clear();
    const std::int64_t needed = CeilDiv(static_cast<std::uint64_t>(m_nClusterCount), 8);
    if (!ClusterInHeap(firstCluster) || length < static_cast<std::uint64_t>(needed)) return;
    const std::vector<std::uint32_t> clusters = Chain(firstCluster, CeilDiv(static_cast<std::uint64_t>(needed), m_nClusterSize));
    std::vector<std::uint8_t> bits = ReadClusters(clusters);
    if (static_cast<std::int64_t>(bits.size()) < needed) return;
    bits.resize(static_cast<std::size_t>(needed));
    m_bitmap.bits = std::move(bits);
}

std::vector<std::uint32_t> Fat64Class::DeletedClusters(std::uint32_t first, std::int64_t count) const {
    std::vector<std::uint32_t> clusters;
    for (std::int64_t c = first; ClusterInHeap(c) && static_cast<std::int64_t>(clusters.size()) < count; ++c)
        if (c == first || !m_bitmap.InUse(c)) clusters.push_back(static_cast<std::uint32_t>(c));
    return clusters;
}

std::vector<std::uint32_t> Fat64Class::FolderClusters(const ExFatEntry& folder) const {
    if (!ClusterInHeap(folder.firstCluster)) return {};
    const std::int64_t longest = std::min(m_nClusterCount, kLongestFolder / m_nClusterSize);
    const std::int64_t count = std::clamp<std::int64_t>(CeilDiv(folder.dataLength, m_nClusterSize), 1, longest);
    if (folder.IsDeletedSet() && !folder.NoFatChain() && !m_bDriveFormatted)
        return DeletedClusters(folder.firstCluster, count);
    if (folder.NoFatChain() || m_bDriveFormatted) {
        std::vector<std::uint32_t> clusters;
        for (std::int64_t c = folder.firstCluster; ClusterInHeap(c) && static_cast<std::int64_t>(clusters.size()) < count; ++c)
            clusters.push_back(static_cast<std::uint32_t>(c));
        return clusters;
    }
    return Chain(folder.firstCluster, longest);
}

std::vector<std::uint8_t> Fat64Class::ReadClusters(const std::vector<std::uint32_t>& clusters) const {
    std::vector<std::uint8_t> bytes(clusters.size() * static_cast<std::size_t>(m_nClusterSize));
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

std::vector<ExFatEntry> Fat64Class::ScanTree() {
    m_entries.clear();
    m_entries.push_back(PseudoEntry(u"DUMMY ENTRY", 0));
    std::vector<bool> claimed(static_cast<std::size_t>(m_nClusterCount + 2));
    // The folders still to read: the record that stands for each, with its clusters.
    struct Pending {
        std::uint32_t record;
        std::vector<std::uint32_t> clusters;
    };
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
            for (auto it = deletedFolders.rbegin(); it != deletedFolders.rend(); ++it)
                stack.push_back({*it, claim(FolderClusters(m_entries[*it]))});
        }
        while (!stack.empty()) {
            if (!Continue()) break;
            const Pending folder = std::move(stack.back());
            stack.pop_back();
            const std::vector<std::uint8_t> bytes = ReadClusters(folder.clusters);
            const ExFatFolderSets sets = DecodeFolder(ByteView(bytes.data(), bytes.size()));
            if (folder.record == 0 && !bitmapNoted && sets.bitmap.found) {
                bitmapNoted = true;
                LoadBitmap(sets.bitmap.firstCluster, sets.bitmap.length);
            }
            std::vector<Pending> inner;
            for (const ExFatDecodedSet& set : sets.sets) {
                ExFatEntry e = set.entry;
                e.parent = folder.record;
                e.index = static_cast<std::uint32_t>(m_entries.size());
                const std::int64_t cluster = folder.clusters[set.offset / static_cast<std::size_t>(m_nClusterSize)];
                e.position = Heap() + (cluster - 2) * m_nClusterSize + static_cast<std::int64_t>(set.offset) % m_nClusterSize;
                m_entries.push_back(e);
                if (!e.IsFolder()) continue;
                if (round == 0 && e.IsDeletedSet()) {
                    deletedFolders.push_back(e.index);
                    continue;
                }
                std::vector<std::uint32_t> clusters = claim(FolderClusters(e));
                if (!clusters.empty()) inner.push_back({e.index, std::move(clusters)});
            }
            for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back(std::move(*it));
        }
    }
    return m_entries;
}

void Fat64Class::LinkTree() {
    std::vector<std::int64_t> lastChild(m_entries.size(), -1);
    for (ExFatEntry& e : m_entries) {
        e.firstChild = -1;
        e.nextSibling = -1;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::uint32_t parent = m_entries[i].parent;
        if (parent >= m_entries.size() || parent == i || i == 0) continue;
        if (lastChild[parent] < 0)
            m_entries[parent].firstChild = static_cast<std::int64_t>(i);
        else
            m_entries[static_cast<std::size_t>(lastChild[parent])].nextSibling = static_cast<std::int64_t>(i);
        lastChild[parent] = static_cast<std::int64_t>(i);
    }
}

void Fat64Class::FillTree() {
    ProgressThrottle throttle;
    throttle.SetRange(0, static_cast<std::int64_t>(m_entries.size()));
    for (const ExFatEntry& e : m_entries) {
        if (throttle.ShouldReport(e.index)) SetStatus(FormatText(u"filling entry =%d in tree ", {e.index}));
        if (e.parent != 0 || e.index == 0) continue;
        InsertTopLevel(e.name, e.IsFolder(), e.index, e.IsDeletedSet());
    }
    ExpandRoot();
}

// ---- the view ----

std::vector<std::int64_t> Fat64Class::TopLevelKeys() const {
    std::vector<std::int64_t> keys;
    for (const ExFatEntry& e : m_entries)
        if (e.parent == 0 && e.index != 0) keys.push_back(e.index);
    return keys;
}

bool Fat64Class::IsRecord(std::int64_t key) const { return key != 0 && ValidIndex(key); }

std::vector<std::int64_t> Fat64Class::Children(std::int64_t key) const {
    if (!ValidIndex(key)) return {};
    return LinkedChildren(key, At(key).firstChild, static_cast<std::int64_t>(m_entries.size()),
                          [this](std::int64_t c) { return At(c).nextSibling; });
}

bool Fat64Class::HasChildren(std::int64_t key) const {
    if (!ValidIndex(key)) return false;
    const std::int64_t first = At(key).firstChild;
    return ValidIndex(first) && first != key;
}

std::u16string Fat64Class::Name(std::int64_t key) const { return ValidIndex(key) ? At(key).name : std::u16string(); }

bool Fat64Class::IsFolder(std::int64_t key) const { return ValidIndex(key) && At(key).IsFolder(); }

bool Fat64Class::IsDeleted(std::int64_t key) const {
    if (!ValidIndex(key)) return false;
    const ExFatEntry& e = At(key);
    if (e.IsDeletedSet()) return true;
    return !e.pseudo && ValidIndex(e.parent) && At(e.parent).IsDeletedSet();
}

std::int64_t Fat64Class::Size(std::int64_t key) const {
    if (!ValidIndex(key) || At(key).pseudo) return 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(At(key).validDataLength, INT64_MAX));
}

void Fat64Class::Rename(std::int64_t key, std::u16string name) {
    if (!ValidIndex(key)) return;
    const auto i = static_cast<std::size_t>(key);
    if (i < m_entryCopy.size()) m_entryCopy[i].name = name;
    m_entries[i].name = std::move(name);
}

std::u16string Fat64Class::SaveName(std::int64_t key) const {
    if (key >= 0 && key < static_cast<std::int64_t>(m_entryCopy.size()))
        return Trimmed(m_entryCopy[static_cast<std::size_t>(key)].name);
    return Trimmed(Name(key));
}

std::u16string Fat64Class::SavingSizeText(std::int64_t key) const {
    return FormatText(u"%ld kb", {Size(key) / 1024});
}

bool Fat64Class::IsSaveableFolder(std::int64_t key) const { return IsRecord(key) && IsFolder(key) && HasChildren(key); }

EntryColumnTexts Fat64Class::GetTimesText(std::int64_t key) const {
    EntryColumnTexts texts;
    if (!ValidIndex(key) || At(key).pseudo) return texts;
    const ExFatEntry& e = At(key);
    texts.creationTime = DateText(StampAsStored(e.created));
    texts.accessTime = DateText(StampAsStored(e.accessed));
    texts.modificationTime = DateText(StampAsStored(e.modified));
    texts.attributes = JoinAttributeLetters(e.attributes & 0xFF, {{0x01, u"-R"}, {0x02, u"-H"}, {0x04, u"-S"}, {0x20, u"-A"}});
    return texts;
}

std::u16string Fat64Class::GetSizeText(std::int64_t key) const { return SizeText(Size(key)); }

FileTimes Fat64Class::GetFileTimes(std::int64_t key) const {
    FileTimes times;
    if (!ValidIndex(key) || At(key).pseudo) return times;
    const ExFatEntry& e = At(key);
    auto convert = [this](std::uint32_t stamp, std::uint8_t utcOffset) -> FileTime {
        FileTime local = 0;
        if (!DosDateTimeToFileTime(static_cast<std::uint16_t>(stamp >> 16), static_cast<std::uint16_t>(stamp), local))
            return 0;
        if ((utcOffset & 0x80) == 0) {
            return LocalToUtc(local);
        }
        // A signed count of quarter hours east of UTC, in the low seven bits.
        const int quarters = (utcOffset & 0x40) != 0 ? (utcOffset & 0x7F) - 0x80 : (utcOffset & 0x7F);
        const std::int64_t shift = std::int64_t{quarters} * 15 * 60 * static_cast<std::int64_t>(kTicksPerSecond);
        const std::int64_t utc = static_cast<std::int64_t>(local) - shift;
        return utc > 0 ? static_cast<FileTime>(utc) : 0;
    };
    times.creation = convert(e.created, e.createdUtcOffset);
    times.access = convert(e.accessed, e.accessedUtcOffset);
    times.modification = convert(e.modified, e.modifiedUtcOffset);
    return times;
}

FileTime Fat64Class::LocalToUtc(FileTime local) const {
    // The zone's offset at the local time read as UTC, then at the time that gives.
    FileTime utc = local;
    for (int round = 0; round < 2; ++round) {
        CivilTime shown;
        FileTime shownTicks = 0;
        if (!m_localTime->ToLocal(utc, shown) || !CivilToFileTime(shown, shownTicks)) return 0;
        const std::int64_t next = static_cast<std::int64_t>(utc) - (static_cast<std::int64_t>(shownTicks) - static_cast<std::int64_t>(local));
        if (next <= 0) return 0;
        utc = static_cast<FileTime>(next);
    }
    return utc;
}

// ---- extraction ----

std::vector<DataRun> Fat64Class::FileRuns(const ExFatEntry& e) const {
    std::vector<DataRun> runs;
    if (e.pseudo || !ClusterInHeap(e.firstCluster) || m_nClusterSize <= 0) return runs;
    const std::int64_t count = std::min(CeilDiv(e.validDataLength, m_nClusterSize), m_nClusterCount);
    if (count <= 0) return runs;
    std::vector<std::uint32_t> clusters;
    if (e.NoFatChain() || m_bDriveFormatted) {
        const std::int64_t left = m_nClusterCount + 2 - e.firstCluster;
        runs.push_back({0, e.firstCluster, static_cast<std::uint64_t>(std::min(count, left)), false});
        return runs;
    }
    clusters = e.IsDeletedSet() ? DeletedClusters(e.firstCluster, count) : Chain(e.firstCluster, count);
    for (const std::uint32_t c : clusters) {
        if (!runs.empty() && runs.back().startCluster + static_cast<std::int64_t>(runs.back().clusterCount) == c) {
            ++runs.back().clusterCount;
            continue;
        }
        const std::int64_t vcn = runs.empty() ? 0 : runs.back().firstVcn + static_cast<std::int64_t>(runs.back().clusterCount);
        runs.push_back({vcn, c, 1, false});
    }
    return runs;
}

DumpResult Fat64Class::DumpFile(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                                std::u16string_view name) const {
    DumpResult result;
    if (!IsRecord(key) || At(key).pseudo) return result;
    const ExFatEntry& e = At(key);
    const std::u16string fileName = name.empty() ? SaveName(key) : std::u16string(name);
    if (fileName.empty()) return result;
    std::unique_ptr<OutputFile> file = output.MakeFile(folder, fileName, result.path);
    if (!file) return result;
    // No file is longer than the heap that holds it.
    const std::int64_t size = std::min<std::int64_t>(Size(key), m_nClusterCount * m_nClusterSize);
    const VolumeByteReader read = [this](std::int64_t offset, void* buffer, std::size_t count) {
        return ReadVolume(offset, buffer, count);
    };
    bool ok = WriteRuns(read, FileRuns(e), size, size, m_nClusterSize, Heap() - 2 * m_nClusterSize, *file, result);
    ok = file->SetTimes(GetFileTimes(key)) && ok;
    ok = file->Close() && ok;
    result.ok = ok;
    return result;
}

DumpResult Fat64Class::Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                               std::u16string_view name) const {
    return DumpFile(key, output, folder, name);
}

}  // namespace vanterra
