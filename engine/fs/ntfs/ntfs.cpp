#include "engine/fs/ntfs/ntfs.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "engine/base/ByteView.h"
#include "engine/base/NumberText.h"
#include "engine/fs/LinkedChildren.h"
#include "engine/fs/ntfs/Lznt1.h"
#include "engine/fs/RowTexts.h"

namespace vanterra {
namespace {

constexpr std::int64_t kChunkSize = 10 * 1048576;
constexpr std::size_t kBlockSize = 1048576;
constexpr std::int64_t kMaxClusterSize = 2 * 1048576;
// Larger compression units than this are not NTFS's; such data is written as stored.
constexpr std::int64_t kMaxUnitBytes = 4 * 1048576;
// An attribute list longer than this is damaged.
constexpr std::int64_t kMaxAttributeList = 8 * 1048576;
constexpr std::int32_t kDeepMode = 3;
constexpr std::int64_t kDeepFolderLimit = 100000;

// Byte offset of a cluster, or -1 when it cannot lie on any volume.
std::int64_t ClusterOffset(std::int64_t lcn, std::int64_t clusterSize) {
    if (lcn < 0 || clusterSize <= 0 || lcn > INT64_MAX / clusterSize) return -1;
    return lcn * clusterSize;
}

bool IsPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Cluster size from a boot sector's geometry, or 0 when the geometry is not NTFS's.
std::int64_t ClusterSizeOf(ByteView boot) {
    const std::uint32_t bytesPerSector = boot.Le16(0x0B);
    if (!IsPowerOfTwo(bytesPerSector) || bytesPerSector < 512 || bytesPerSector > 4096) return 0;
    const std::uint8_t spc = boot.U8(0x0D);
    std::int64_t sectors = 0;
    if (spc <= 0x80) {
        if (!IsPowerOfTwo(spc)) return 0;
        sectors = spc;
    } else {
        const int shift = 256 - spc;
        if (shift > 20) return 0;
        sectors = std::int64_t{1} << shift;
    }
    const std::int64_t size = sectors * bytesPerSector;
    return size <= kMaxClusterSize ? size : 0;
}

bool IsNtfsBoot(ByteView boot) { return boot.Matches(3, "NTFS") && ClusterSizeOf(boot) != 0; }

// Picks the $FILE_NAME that names an entry: the first long name (POSIX, Win32, or Win32 and
// DOS), else the DOS one.
const NtfsFileName* ChooseName(const std::vector<NtfsFileName>& names) {
    for (const auto& n : names)
        if (n.used && n.nameSpace != 2) return &n;
    for (const auto& n : names)
        if (n.used) return &n;
    return nullptr;
}

// Name, parent, size and letters from one $FILE_NAME; any of them marking a folder makes one.
void TakeNames(const std::vector<NtfsFileName>& names, NtfsEntry& e) {
    for (const auto& n : names)
        if ((n.flags & 0x10000000) != 0) e.kind = 'D';
    const NtfsFileName* chosen = ChooseName(names);
    if (chosen == nullptr) return;
    e.name = chosen->name;
    e.named = true;
    e.parent = chosen->parent;
    e.size = chosen->allocatedSize;
    e.letterBits = static_cast<std::uint16_t>(chosen->flags & 0xFFFF);
}

// $MFT's record names itself by record number 0 in a base record, or by its name, so a
// $MFT whose name moved to an extension record still counts.
bool IsMftRecord(const NtfsRecordView& record) {
    if (record.RecordNumber() == 0 && !record.IsExtension()) return true;
    const auto names = record.FileNames();
    const NtfsFileName* name = ChooseName(names);
    return name != nullptr && name->name == u"$MFT";
}

std::u16string Trimmed(std::u16string_view name) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::size_t b = 0, e = name.size();
    while (b < e && blank(name[b])) ++b;
    while (e > b && blank(name[e - 1])) --e;
    return std::u16string(name.substr(b, e - b));
}

// The run holding `vcn`, or the index of the first run after it (runs sorted by VCN).
std::size_t RunAt(const std::vector<DataRun>& runs, std::int64_t vcn) {
    auto it = std::upper_bound(runs.begin(), runs.end(), vcn,
                               [](std::int64_t v, const DataRun& r) { return v < r.firstVcn; });
    if (it != runs.begin()) {
        auto prev = std::prev(it);
        if (vcn < prev->firstVcn + static_cast<std::int64_t>(prev->clusterCount))
            return static_cast<std::size_t>(prev - runs.begin());
    }
    return static_cast<std::size_t>(it - runs.begin());
}

bool Contains(const DataRun& run, std::int64_t vcn) {
    return vcn >= run.firstVcn && vcn - run.firstVcn < static_cast<std::int64_t>(run.clusterCount);
}

// Sorts extents by VCN and drops any that overlap one kept before.
void SortRuns(std::vector<DataRun>& runs) {
    std::stable_sort(runs.begin(), runs.end(),
                     [](const DataRun& a, const DataRun& b) { return a.firstVcn < b.firstVcn; });
    std::vector<DataRun> kept;
    std::int64_t end = 0;
    for (const auto& r : runs) {
        if (!kept.empty() && r.firstVcn < end) continue;
        kept.push_back(r);
        end = r.firstVcn + static_cast<std::int64_t>(r.clusterCount);
    }
    runs = std::move(kept);
}

}  // namespace

ntfs::ntfs() : m_localTime(SystemLocalTime()) {}

ntfs::~ntfs() { FreeNames(); }

bool ntfs::CheckBootSector() {
    m_pBootSector = std::make_unique<std::array<std::uint8_t, 512>>();
    ReadVolume(0, m_pBootSector->data(), 512);
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    auto clamp = [disk](std::int64_t size) { return disk >= 0 && size > disk ? disk : size; };
    m_nVolumeSize = clamp(VolumeSize());
    if (m_nVolumeSize == 0 && disk > 0) m_nVolumeSize = disk;
    m_bBootValid = IsNtfsBoot(ByteView(m_pBootSector->data(), 512));
    if (!m_bBootValid) {
        // The backup boot sector sits in the volume's last sector.
        for (const std::int64_t end : {m_nVolumeSize, disk}) {
            if (end < 1024) continue;
            std::array<std::uint8_t, 512> backup{};
            ReadVolume((end - 512) / 512 * 512, backup.data(), 512);
            if (IsNtfsBoot(ByteView(backup.data(), 512))) {
                *m_pBootSector = backup;
                m_bBootValid = true;
                break;
            }
        }
    }
    if (m_bBootValid) {
        const ByteView boot(m_pBootSector->data(), 512);
        const std::uint64_t sectors = boot.Le64(0x28);
        const std::uint64_t bytes = sectors <= static_cast<std::uint64_t>(INT64_MAX) / boot.Le16(0x0B)
                                        ? sectors * boot.Le16(0x0B)
                                        : static_cast<std::uint64_t>(INT64_MAX);
        m_nVolumeSize = clamp(static_cast<std::int64_t>(bytes));
    }
    return m_nVolumeSize != 0;
}

bool ntfs::ReadMftStream(const std::vector<DataRun>& runs, std::int64_t offset, std::uint8_t* buffer,
                         std::size_t count) const {
    std::memset(buffer, 0, count);
    if (m_nClusterSize <= 0 || offset < 0) return false;
    const std::int64_t cs = m_nClusterSize;
    bool all = true;
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t pos = offset + static_cast<std::int64_t>(done);
        const std::int64_t vcn = pos / cs;
        const std::size_t r = RunAt(runs, vcn);
        if (r >= runs.size() || !Contains(runs[r], vcn)) return false;  // beyond the known MFT
        const DataRun& run = runs[r];
        const std::int64_t runEnd = (run.firstVcn + static_cast<std::int64_t>(run.clusterCount)) * cs;
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(runEnd - pos, static_cast<std::int64_t>(count - done)));
        if (run.sparse) {
            all = false;
        } else {
            const std::int64_t start = ClusterOffset(run.startCluster, cs);
            if (start < 0 || start > INT64_MAX - (pos - run.firstVcn * cs) ||
                !ReadVolume(start + (pos - run.firstVcn * cs), buffer + done, n))
                all = false;
        }
        done += n;
    }
    return all;
}

std::vector<std::uint8_t> ntfs::AttributeValue(const NtfsRecordView& view, const NtfsAttribute& attribute) const {
    if (!attribute.nonResident) {
        const ByteView value = view.Value(attribute);
        return std::vector<std::uint8_t>(value.data(), value.data() + value.size());
    }
    const std::int64_t size = std::min(attribute.realSize, kMaxAttributeList);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    std::vector<DataRun> runs = attribute.runs;
    SortRuns(runs);
    ReadMftStream(runs, 0, bytes.data(), bytes.size());
    return bytes;
}

NtfsStream ntfs::GatherStream(const NtfsRecordView& base, std::int64_t baseNumber, const RecordLoader& load) const {
    NtfsStream stream;
    const NtfsAttribute* data = base.UnnamedData();
    const NtfsAttribute* list = base.Find(kAttrAttributeList);
    auto takeSizes = [&stream](const NtfsAttribute& a) {
        stream.realSize = a.realSize;
        stream.allocatedSize = a.allocatedSize;
        stream.initializedSize = std::min(a.initializedSize, a.realSize);
        stream.flags = a.flags;
        stream.compressionUnitExponent = a.compressionUnitExponent;
    };
    if (data != nullptr && !data->nonResident) {
        stream.present = true;
        stream.resident = true;
        const ByteView value = base.Value(*data);
        stream.value.assign(value.data(), value.data() + value.size());
        stream.realSize = stream.initializedSize = static_cast<std::int64_t>(value.size());
        return stream;
    }
    if (data != nullptr) {
        stream.present = true;
        stream.runs = data->runs;
        if (data->firstVcn == 0) takeSizes(*data);
    }
    if (list != nullptr) {
        std::set<std::pair<std::int64_t, std::int64_t>> seen;
        std::set<std::int64_t> loaded;
        const std::vector<std::uint8_t> listBytes = AttributeValue(base, *list);
        for (const auto& item : DecodeAttributeList(ByteView(listBytes.data(), listBytes.size()))) {
            if (item.type != kAttrData || !item.name.empty()) continue;
            // A list that names the same extent twice is damaged from there on.
            if (!seen.insert(std::make_pair(item.recordNumber, item.firstVcn)).second) break;
            if (item.recordNumber == baseNumber || !loaded.insert(item.recordNumber).second) continue;
            NtfsRecordView extension;
            if (!load(item.recordNumber, extension)) break;
            for (const auto& a : extension.Attributes()) {
                if (a.type != kAttrData || !a.name.empty() || !a.nonResident) continue;
                stream.present = true;
                stream.runs.insert(stream.runs.end(), a.runs.begin(), a.runs.end());
                if (a.firstVcn == 0) takeSizes(a);
            }
        }
    }
    SortRuns(stream.runs);
    return stream;
}

bool ntfs::RunsOfMftRecord(const NtfsRecordView& record, std::vector<DataRun>& runs, std::int64_t& realSize) const {
    // Extension records of $MFT lie in the part of the MFT already known, so they are read
    // through the base record's own runs, which grow as extents are found.
    std::vector<DataRun> known;
    if (const NtfsAttribute* data = record.UnnamedData(); data != nullptr && data->nonResident) known = data->runs;
    SortRuns(known);
    std::vector<std::uint8_t> raw(kMftRecordSize);
    const NtfsStream stream = GatherStream(record, 0, [&](std::int64_t number, NtfsRecordView& view) {
        if (number <= 0 || number > INT64_MAX / 1024) return false;
        if (!ReadMftStream(known, number * 1024, raw.data(), raw.size())) return false;
        if (!view.Decode(raw.data(), -1) || !view.IsExtension() || view.BaseRecord() != 0) return false;
        for (const auto& a : view.Attributes())
            if (a.type == kAttrData && a.name.empty() && a.nonResident)
                known.insert(known.end(), a.runs.begin(), a.runs.end());
        SortRuns(known);
        return true;
    });
    runs = stream.runs;
    realSize = stream.realSize;
    return !runs.empty();
}

bool ntfs::LocateMft() {
    const ByteView boot = m_pBootSector ? ByteView(m_pBootSector->data(), 512) : ByteView();
    m_nClusterSize = ClusterSizeOf(boot);
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    if (!m_bBootValid) return MftSweep();

    m_bMftRunsReady = true;
    m_bRunsFromFirstRecord = false;
    m_mftRuns.clear();
    SetStatus(u"boot sector is fine.Getting run of mft entry...");
    // Record 0 of the MFT, else the mirror's copy of it.
    for (const std::size_t field : {std::size_t{0x30}, std::size_t{0x38}}) {
        const std::uint64_t cluster = boot.Le64(field);
        if (cluster == 0 || cluster > static_cast<std::uint64_t>(INT64_MAX / m_nClusterSize)) continue;
        const std::int64_t offset = static_cast<std::int64_t>(cluster) * m_nClusterSize;
        if (field == 0x30) m_nMftOffset = offset;
        std::vector<std::uint8_t> raw(kMftRecordSize);
        ReadVolume(offset, raw.data(), raw.size());
        NtfsRecordView record;
        if (!record.Decode(raw.data(), offset)) continue;
        if (RunsOfMftRecord(record, m_mftRuns, m_nMftSize)) break;
    }
    SetStatus(u"Got run...");
    return true;
}

bool ntfs::SweepVolume(const SweepRules& rules) {
    const std::int64_t chunks = rules.end > 0 ? rules.end / kChunkSize : 0;
    ProgressRange(chunks);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::clamp<std::int64_t>(m_nVolumeSize, 0, kChunkSize)));
    std::vector<std::uint8_t> raw(kMftRecordSize);
    std::int64_t number = 0;
    for (std::int64_t base = 0; base < rules.end; base += kChunkSize, ++number) {
        if (rules.beforeChunk && !rules.beforeChunk()) break;
        if (!Continue()) break;
        if (rules.everyChunkProgress || number % 100 == 0) ProgressPosition(number);
        const std::size_t length = static_cast<std::size_t>(std::min(kChunkSize, m_nVolumeSize - base));
        // An unreadable chunk reads as zeros; the sweep goes on.
        ReadVolume(base, chunk.data(), length);
        for (std::size_t step = 0; step + 512 <= length;) {
            if (rules.stopBeforeSteps && !Continue()) return false;
            const ByteView head(chunk.data() + step, 512);
            const bool candidate = head.Matches(0, "FILE") &&
                                   (!rules.strictCandidate ||
                                    (head.Le16(4) < 512 && head.Le16(6) < 512 && head.Le16(0x14) < 512));
            if (!candidate) {
                step += 512;
                continue;
            }
            const std::int64_t offset = base + static_cast<std::int64_t>(step);
            // The record is read in full even where it crosses the chunk's end.
            if (step + kMftRecordSize <= length)
                std::memcpy(raw.data(), chunk.data() + step, kMftRecordSize);
            else
                ReadVolume(offset, raw.data(), kMftRecordSize);
            if (rules.found(offset, raw.data())) return true;
            step += kMftRecordSize;
        }
    }
    return false;
}

std::int64_t ntfs::AppendFoundRecord(const NtfsRecordView& record, std::int64_t offset) {
    const auto index = static_cast<std::int64_t>(m_entries.size());
    m_entries.emplace_back();
    m_entries.back().recordOffset = offset;
    m_entries.back().ownIndex = index;
    ParseAttributes(record, index);
    if (record.RecordNumber() >= 0) m_recordMap.emplace(record.RecordNumber(), offset);
    return index;
}

bool ntfs::MftSweep() {
    SetStatus(u"boot sector corrupt.Scanning for first mft entry...");
    m_bMftRunsReady = false;
    m_nMftOffset = 0;
    m_entries.clear();
    m_recordMap.clear();
    m_bTableFromMft = false;
    m_bDeepLinking = true;
    SweepRules rules;
    rules.end = m_nVolumeSize;
    rules.found = [this](std::int64_t offset, const std::uint8_t* raw) {
        NtfsRecordView record;
        record.Decode(raw, offset);
        AppendFoundRecord(record, offset);

        // Its first cluster times the cluster size must be the record's own offset, which
        // also gives the cluster size.
        const NtfsAttribute* data = record.UnnamedData();
        if (!IsMftRecord(record) || data == nullptr || !data->nonResident || data->runs.empty() || data->firstVcn != 0 ||
            data->runs.front().sparse)
            return false;
        const std::int64_t lcn = data->runs.front().startCluster;
        std::int64_t clusterSize = 0;
        for (std::int64_t cs = 512; cs <= kMaxClusterSize; cs *= 2)
            if (lcn > 0 && lcn <= INT64_MAX / cs && lcn * cs == offset) clusterSize = cs;
        if (clusterSize == 0) return false;
        SetStatus(u"found mft entry.getting its run ...");
        m_nClusterSize = clusterSize;
        std::vector<DataRun> runs;
        std::int64_t realSize = 0;
        const bool found = RunsOfMftRecord(record, runs, realSize);
        SetStatus(u"got run ...");
        if (!found) return false;
        m_mftRuns = std::move(runs);
        m_nMftSize = realSize;
        m_nMftOffset = offset;
        m_bMftRunsReady = true;
        m_bRunsFromFirstRecord = false;
        m_bDeepLinking = false;
        m_entries.clear();
        m_recordMap.clear();
        return true;
    };
    return SweepVolume(rules);
}

std::uint32_t ntfs::FindMftCopies(std::int32_t maximum) {
    const ByteView boot = m_pBootSector ? ByteView(m_pBootSector->data(), 512) : ByteView();
    m_nClusterSize = ClusterSizeOf(boot);
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    m_bMftRunsReady = false;
    m_bTableFromMft = false;
    m_bDeepLinking = false;
    // The volume's own size as the volume list found it decides, whatever the boot sector
    // says, within the disk.
    m_nVolumeSize = VolumeSize();
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    if (disk >= 0 && m_nVolumeSize > disk) m_nVolumeSize = disk;
    if (m_nVolumeSize == 0) return static_cast<std::uint32_t>(m_mftCopies.size());
    std::u16string status;
    SweepRules rules;
    rules.end = m_nVolumeSize - static_cast<std::int64_t>(kMftRecordSize);
    rules.strictCandidate = true;
    rules.everyChunkProgress = true;
    rules.beforeChunk = [&] { return m_mftCopies.empty() || static_cast<std::int64_t>(m_mftCopies.size()) < maximum; };
    rules.found = [&](std::int64_t offset, const std::uint8_t* raw) {
        NtfsRecordView record;
        record.Decode(raw, offset);
        SetStatus(status);
        const std::int64_t index = AppendFoundRecord(record, offset);
        if (!m_entries[static_cast<std::size_t>(index)].name.starts_with(u"$Boot")) return false;
        // $Boot is record 7: its $MFT lies seven records before it. That record is tested by
        // its own number, so a $MFT whose name sits in an extension record still counts; the
        // mirror's copy of record 0 is no copy, being followed by record 1's copy, not $Boot.
        const std::int64_t mftOffset = offset - 7 * static_cast<std::int64_t>(kMftRecordSize);
        if (mftOffset < 0) return false;
        std::vector<std::uint8_t> bytes(kMftRecordSize);
        ReadVolume(mftOffset, bytes.data(), bytes.size());
        NtfsRecordView mft;
        if (!mft.Decode(bytes.data(), mftOffset)) return false;
        if (!IsMftRecord(mft)) return false;
        const auto names = mft.FileNames();
        const NtfsFileName* name = ChooseName(names);
        NtfsEntry copy;
        copy.recordOffset = mftOffset;
        std::memcpy(copy.signature, "FILE", 4);
        copy.ownIndex = static_cast<std::int64_t>(m_mftCopies.size());
        if (name != nullptr) {
            copy.name = name->name;
            copy.named = true;
        }
        m_mftCopies.push_back(std::move(copy));
        status = FormatText(u"MFT ENTRY %d Found.Parsing it ...", {static_cast<std::int64_t>(m_entries.size())});
        return false;
    };
    SweepVolume(rules);
    // Stop ends the search with the copies found so far, ready for the next run.
    m_bCopySearchStopped = m_bStop.StopRequested();
    if (m_bCopySearchStopped) m_bStop.Reset();
    ProgressPosition(rules.end > 0 ? rules.end / kChunkSize : 0);
    return static_cast<std::uint32_t>(m_mftCopies.size());
}

bool ntfs::SelectMftCopy(std::int64_t index) {
    m_bMftRunsReady = false;
    if (index < 0 || index >= static_cast<std::int64_t>(m_mftCopies.size())) return false;
    std::vector<std::uint8_t> raw(kMftRecordSize);
    const std::int64_t offset = m_mftCopies[static_cast<std::size_t>(index)].recordOffset;
    ReadVolume(offset, raw.data(), raw.size());
    NtfsRecordView record;
    record.Decode(raw.data(), offset);
    std::vector<DataRun> runs;
    std::int64_t realSize = 0;
    if (!RunsOfMftRecord(record, runs, realSize)) return false;
    m_mftRuns = std::move(runs);
    m_nMftSize = realSize;
    m_nMftOffset = offset;
    m_bMftRunsReady = true;
    m_bRunsFromFirstRecord = false;
    return true;
}

bool ntfs::DeepScan() {
    const ByteView boot = m_pBootSector ? ByteView(m_pBootSector->data(), 512) : ByteView();
    m_nClusterSize = ClusterSizeOf(boot);
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    m_bMftRunsReady = false;
    m_bTableFromMft = false;
    m_nMftOffset = 0;
    m_recordMap.clear();
    SweepRules rules;
    rules.end = m_nVolumeSize;
    rules.strictCandidate = true;
    rules.stopBeforeSteps = true;
    rules.everyChunkProgress = true;
    rules.found = [&](std::int64_t offset, const std::uint8_t* raw) {
        NtfsRecordView record;
        record.Decode(raw, offset);
        const std::int64_t index = AppendFoundRecord(record, offset);
        NtfsEntry& e = m_entries[static_cast<std::size_t>(index)];
        // A base record whose name sits in an extension record is named through its list later.
        if (e.named || (e.hasAttributeList && !e.extension)) {
            e.orphan = 1;
            if (e.named) SetStatus(FormatText(u"MFT ENTRY %d Found.Parsing it ..", {index + 1}));
        } else {
            m_entries.pop_back();
        }
        return false;
    };
    SweepVolume(rules);
    ResolveThroughLists();
    std::erase_if(m_entries, [](const NtfsEntry& e) { return !e.named; });
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_entries[i].ownIndex = static_cast<std::int64_t>(i);
    ProgressPosition(rules.end > 0 ? rules.end / kChunkSize : 0);
    return false;
}

void ntfs::ReadMftRecords() {
    if (!m_bMftRunsReady || m_bStop.StopRequested()) return;
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    if (m_bRunsFromFirstRecord && !m_entries.empty()) {
        SetStatus(u"getting run of mft...");
        NtfsRecordView first;
        if (LoadEntryRecord(0, first)) RunsOfMftRecord(first, m_mftRuns, m_nMftSize);
        SetStatus(u"got run...");
    }
    m_entries.clear();
    m_recordMap.clear();
    m_bTableFromMft = true;
    m_bDeepLinking = false;
    std::int64_t clusters = 0;
    for (const auto& run : m_mftRuns) clusters = std::max(clusters, run.firstVcn + static_cast<std::int64_t>(run.clusterCount));
    std::int64_t bytes = clusters <= INT64_MAX / m_nClusterSize ? clusters * m_nClusterSize : 0;
    if (m_nMftSize > 0 && m_nMftSize < bytes) bytes = m_nMftSize;
    if (m_nVolumeSize > 0 && m_nVolumeSize < bytes) bytes = m_nVolumeSize;
    const std::int64_t records = bytes / static_cast<std::int64_t>(kMftRecordSize);
    constexpr std::int64_t kRecordsPerBlock = kBlockSize / kMftRecordSize;
    std::vector<std::uint8_t> block(kBlockSize);
    std::size_t lastRun = SIZE_MAX;
    m_entries.reserve(static_cast<std::size_t>(std::min<std::int64_t>(records, 1 << 20)) + 1);
    for (std::int64_t first = 0; first < records; first += kRecordsPerBlock) {
        if (!Continue()) break;
        const std::size_t run = RunAt(m_mftRuns, first * 1024 / m_nClusterSize);
        if (run != lastRun && run < m_mftRuns.size()) {
            lastRun = run;
            SetStatus(FormatText(u"parsing %d cluster of MFT run.", {m_mftRuns[run].startCluster}));
        }
        const std::int64_t count = std::min(kRecordsPerBlock, records - first);
        ReadMftStream(m_mftRuns, first * 1024, block.data(), static_cast<std::size_t>(count) * 1024);
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t index = first + k;
            const std::int64_t pos = index * 1024;
            const std::size_t r = RunAt(m_mftRuns, pos / m_nClusterSize);
            NtfsEntry entry;
            entry.ownIndex = index;
            if (r < m_mftRuns.size() && Contains(m_mftRuns[r], pos / m_nClusterSize) && !m_mftRuns[r].sparse) {
                const std::int64_t start = ClusterOffset(m_mftRuns[r].startCluster, m_nClusterSize);
                if (start >= 0) entry.recordOffset = start + (pos - m_mftRuns[r].firstVcn * m_nClusterSize);
            }
            m_entries.push_back(std::move(entry));
            NtfsRecordView view;
            view.Decode(block.data() + k * 1024, m_entries.back().recordOffset);
            ParseAttributes(view, index);
        }
    }
}

void ntfs::ParseAttributes(const NtfsRecordView& view, std::int64_t index) {
    NtfsEntry& e = m_entries[static_cast<std::size_t>(index)];
    std::memcpy(e.signature, view.Raw().data(), 4);
    if (!view.HasFileSignature()) return;
    e.recordNumber = view.RecordNumber();
    if (view.IsExtension()) {
        e.extension = true;
        return;
    }
    e.flags = view.Flags();
    if (const NtfsAttribute* si = view.Find(kAttrStandardInformation); si != nullptr) {
        const ByteView value = view.Value(*si);
        if (value.Has(0, 0x20)) {
            e.creation = value.Le64(0);
            e.modification = value.Le64(8);
            e.access = value.Le64(0x18);
        }
    }
    TakeNames(view.FileNames(), e);
    e.hasAttributeList = view.Find(kAttrAttributeList) != nullptr;
    if (const NtfsAttribute* data = view.UnnamedData(); data != nullptr)
        e.dataSize = data->nonResident ? (data->firstVcn == 0 ? data->realSize : 0) : data->valueLength;
}

std::int64_t ntfs::BaseNumberOf(std::int64_t index) const {
    if (m_bTableFromMft) return index;
    return m_entries[static_cast<std::size_t>(index)].recordNumber;
}

bool ntfs::LoadListedRecord(std::int64_t recordNumber, std::int64_t baseNumber, NtfsRecordView& view) const {
    if (m_bTableFromMft) {
        if (!ValidIndex(recordNumber) || !LoadEntryRecord(recordNumber, view)) return false;
        return view.IsExtension() && view.BaseRecord() == baseNumber;
    }
    // Records found in disk order: the one with that number that belongs to this base.
    auto [first, last] = m_recordMap.equal_range(recordNumber);
    std::array<std::uint8_t, kMftRecordSize> raw{};
    for (auto it = first; it != last; ++it) {
        ReadVolume(it->second, raw.data(), raw.size());
        if (view.Decode(raw.data(), it->second) && view.IsExtension() && view.BaseRecord() == baseNumber) return true;
    }
    return false;
}

void ntfs::ResolveThroughLists() {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        NtfsEntry& e = m_entries[i];
        if (!e.hasAttributeList || e.extension) continue;
        const auto index = static_cast<std::int64_t>(i);
        NtfsRecordView base;
        if (!LoadEntryRecord(index, base)) continue;
        const std::int64_t baseNumber = BaseNumberOf(index);
        if (baseNumber < 0) continue;
        const NtfsAttribute* list = base.Find(kAttrAttributeList);
        if (list == nullptr) continue;
        const std::vector<std::uint8_t> listBytes = AttributeValue(base, *list);
        const auto items = DecodeAttributeList(ByteView(listBytes.data(), listBytes.size()));
        if (!e.named) {
            std::vector<NtfsFileName> names;
            std::set<std::int64_t> loaded;
            for (const auto& item : items) {
                if (item.type != kAttrFileName || item.recordNumber == baseNumber ||
                    !loaded.insert(item.recordNumber).second)
                    continue;
                NtfsRecordView extension;
                if (!LoadListedRecord(item.recordNumber, baseNumber, extension)) continue;
                const auto more = extension.FileNames();
                names.insert(names.end(), more.begin(), more.end());
            }
            TakeNames(names, e);
        }
        const NtfsAttribute* data = base.UnnamedData();
        if (data == nullptr || data->firstVcn != 0) {
            for (const auto& item : items) {
                if (item.type != kAttrData || !item.name.empty() || item.firstVcn != 0) continue;
                NtfsRecordView extension;
                if (item.recordNumber == baseNumber || !LoadListedRecord(item.recordNumber, baseNumber, extension))
                    break;
                if (const NtfsAttribute* d = extension.UnnamedData(); d != nullptr && d->firstVcn == 0)
                    e.dataSize = d->nonResident ? d->realSize : d->valueLength;
                break;
            }
        }
    }
}

bool ntfs::LoadEntryRecord(std::int64_t index, NtfsRecordView& view) const {
    if (!ValidIndex(index)) return false;
    const NtfsEntry& e = m_entries[static_cast<std::size_t>(index)];
    if (e.pseudo) return false;
    std::array<std::uint8_t, kMftRecordSize> raw{};
    if (m_bTableFromMft) {
        ReadMftStream(m_mftRuns, index * 1024, raw.data(), raw.size());
    } else {
        if (e.recordOffset < 0) return false;
        ReadVolume(e.recordOffset, raw.data(), raw.size());
    }
    view.Decode(raw.data(), e.recordOffset);
    return true;
}

void ntfs::LinkEntries() {
    const auto size = static_cast<std::int64_t>(m_entries.size());
    std::vector<std::int64_t> tail(m_entries.size(), kNoEntry);
    for (std::int64_t i = 0; i < size; ++i) {
        NtfsEntry& e = m_entries[static_cast<std::size_t>(i)];
        e.firstChild = e.nextSibling = kNoEntry;
        e.orphan = 0;
    }
    for (std::int64_t i = 0; i < size; ++i) {
        NtfsEntry& e = m_entries[static_cast<std::size_t>(i)];
        if (!e.named || e.extension || e.pseudo) continue;
        const std::int64_t p = e.parent;
        if (p == i) {
            // The root names itself as its parent; any other such entry has no usable one.
            if (i != m_nRootIndex) e.orphan = 1;
            continue;
        }
        // A parent must be a named folder record; the orphan folder stands for no record.
        const NtfsEntry* parentEntry = p >= 0 && p < size ? &m_entries[static_cast<std::size_t>(p)] : nullptr;
        if (parentEntry == nullptr || !parentEntry->named || !parentEntry->IsFolder() || parentEntry->extension ||
            parentEntry->pseudo) {
            e.orphan = 1;
            continue;
        }
        NtfsEntry& parent = m_entries[static_cast<std::size_t>(p)];
        auto& last = tail[static_cast<std::size_t>(p)];
        if (last == kNoEntry)
            parent.firstChild = i;
        else
            m_entries[static_cast<std::size_t>(last)].nextSibling = i;
        last = i;
    }
}

void ntfs::BreakCycles() {
    // Entries not reachable from the root or an orphan hang in (or under) a parent cycle:
    // each cycle is cut at the first of its entries in table order, which becomes an orphan.
    const std::size_t size = m_entries.size();
    std::vector<std::uint8_t> reached(size, 0);
    std::vector<std::int64_t> stack;
    auto reach = [&](std::int64_t from) {
        stack.push_back(from);
        while (!stack.empty()) {
            const std::int64_t k = stack.back();
            stack.pop_back();
            if (reached[static_cast<std::size_t>(k)]) continue;
            reached[static_cast<std::size_t>(k)] = 1;
            for (std::int64_t c = m_entries[static_cast<std::size_t>(k)].firstChild; c != kNoEntry;
                 c = m_entries[static_cast<std::size_t>(c)].nextSibling)
                if (!reached[static_cast<std::size_t>(c)]) stack.push_back(c);
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        const NtfsEntry& e = m_entries[i];
        if (e.named && !e.extension && e.orphan) reach(static_cast<std::int64_t>(i));
    }
    if (ValidIndex(m_nRootIndex)) reach(m_nRootIndex);
    for (std::size_t i = 0; i < size; ++i) {
        if (reached[i] || !m_entries[i].named || m_entries[i].extension || m_entries[i].pseudo) continue;
        // Walk up until an entry repeats: that one lies on the cycle.
        std::int64_t k = static_cast<std::int64_t>(i);
        std::set<std::int64_t> path;
        for (std::size_t steps = 0; steps <= size && path.insert(k).second; ++steps)
            k = m_entries[static_cast<std::size_t>(k)].parent;
        const std::int64_t cut = k;
        NtfsEntry& c = m_entries[static_cast<std::size_t>(cut)];
        NtfsEntry& parent = m_entries[static_cast<std::size_t>(c.parent)];
        if (parent.firstChild == cut) {
            parent.firstChild = c.nextSibling;
        } else {
            for (std::int64_t s = parent.firstChild; s != kNoEntry; s = m_entries[static_cast<std::size_t>(s)].nextSibling)
                if (m_entries[static_cast<std::size_t>(s)].nextSibling == cut) {
                    m_entries[static_cast<std::size_t>(s)].nextSibling = c.nextSibling;
                    break;
                }
        }
        c.nextSibling = kNoEntry;
        c.orphan = 1;
        reach(cut);
    }
}

void ntfs::LinkOrphans() {
    ProgressRange(static_cast<std::int64_t>(m_entries.size()));
    auto pushFront = [this](std::int64_t folder, std::int64_t i) {
        NtfsEntry& f = m_entries[static_cast<std::size_t>(folder)];
        NtfsEntry& e = m_entries[static_cast<std::size_t>(i)];
        e.parent = folder;
        e.nextSibling = f.firstChild;
        f.firstChild = i;
    };
    if (m_nScanMode != kDeepMode && !m_bDeepLinking) {
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].orphan) pushFront(m_nOrphanIndex, static_cast<std::int64_t>(i));
        return;
    }
    // Deep: each file hangs under the last folder found before it on the disk; files before
    // the first folder stay directly under the orphan folder.
    for (auto& e : m_entries) e.firstChild = e.nextSibling = kNoEntry;
    std::int64_t anchor = m_nOrphanIndex;
    std::int64_t folders = 0;
    for (std::size_t k = 0; k < m_entries.size(); ++k) {
        const auto i = static_cast<std::int64_t>(k);
        const NtfsEntry& e = m_entries[k];
        if (i == m_nOrphanIndex || i == m_nRootIndex || !e.named || e.extension) continue;
        m_entries[k].orphan = 1;
        if (!e.IsFolder()) {
            pushFront(anchor, i);
        } else if (folders <= kDeepFolderLimit) {
            pushFront(m_nOrphanIndex, i);
            anchor = i;
            ++folders;
        } else {
            pushFront(anchor, i);
        }
    }
}

bool ntfs::ParseAllEntries() {
    if (m_bMftRunsReady) {
        const auto count = static_cast<std::int64_t>(m_entries.size());
        ProgressRange(count);
        for (std::int64_t i = 0; i < count; ++i) {
            if (!Continue()) break;
            // A text for every entry is most of this loop's work: none is made with no one to show it.
            if (m_pStatusWnd != nullptr) SetStatus(FormatText(u"parsing MFT entry %d...", {i}));
            ProgressPosition(i);
        }
    }
    ResolveThroughLists();

    NtfsEntry orphan;
    std::memcpy(orphan.signature, "FILE", 4);
    orphan.kind = 'D';
    orphan.name = u"ORPHAN_ENTRY";
    orphan.named = true;
    orphan.pseudo = true;
    orphan.flags = 1;
    m_nOrphanIndex = static_cast<std::int64_t>(m_entries.size());
    orphan.ownIndex = m_nOrphanIndex;
    m_entries.push_back(std::move(orphan));

    m_nRootIndex = static_cast<std::int64_t>(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].named && !m_entries[i].pseudo && m_entries[i].name == u".") {
            m_nRootIndex = static_cast<std::int64_t>(i);
            break;
        }
    const bool deep = m_nScanMode == kDeepMode || m_bDeepLinking;
    if (!deep) {
        LinkEntries();
        // The orphan folder is the root's last child.
        if (ValidIndex(m_nRootIndex)) {
            NtfsEntry& o = m_entries[static_cast<std::size_t>(m_nOrphanIndex)];
            o.parent = m_nRootIndex;
            std::int64_t last = kNoEntry;
            for (std::int64_t c = m_entries[static_cast<std::size_t>(m_nRootIndex)].firstChild; c != kNoEntry;
                 c = m_entries[static_cast<std::size_t>(c)].nextSibling)
                last = c;
            if (last == kNoEntry)
                m_entries[static_cast<std::size_t>(m_nRootIndex)].firstChild = m_nOrphanIndex;
            else
                m_entries[static_cast<std::size_t>(last)].nextSibling = m_nOrphanIndex;
        }
        BreakCycles();
    }
    LinkOrphans();
    return FillTree();
}

std::vector<std::int64_t> ntfs::TopLevelKeys() const {
    std::vector<std::int64_t> keys;
    if (!ValidIndex(m_nOrphanIndex)) return keys;
    const bool deep = m_nScanMode == kDeepMode || m_bDeepLinking;
    bool orphanSeen = false;
    if (!deep && ValidIndex(m_nRootIndex)) {
        keys = Children(m_nRootIndex);
        orphanSeen = std::find(keys.begin(), keys.end(), m_nOrphanIndex) != keys.end();
    }
    if (!orphanSeen) keys.push_back(m_nOrphanIndex);
    return keys;
}

bool ntfs::FillTree() {
    for (const std::int64_t key : TopLevelKeys()) {
        const NtfsEntry& e = m_entries[static_cast<std::size_t>(key)];
        InsertTopLevel(e.name, e.IsFolder(), key, e.IsDeleted());
    }
    ExpandRoot();
    return ValidIndex(m_nRootIndex);
}

bool ntfs::IsRecord(std::int64_t key) const {
    return ValidIndex(key) && std::memcmp(m_entries[static_cast<std::size_t>(key)].signature, "FILE", 4) == 0;
}

std::vector<std::int64_t> ntfs::Children(std::int64_t key) const {
    if (!ValidIndex(key)) return {};
    return LinkedChildren(key, m_entries[static_cast<std::size_t>(key)].firstChild,
                          static_cast<std::int64_t>(m_entries.size()),
                          [this](std::int64_t c) { return m_entries[static_cast<std::size_t>(c)].nextSibling; });
}

bool ntfs::HasChildren(std::int64_t key) const {
    if (!ValidIndex(key)) return false;
    const std::int64_t first = m_entries[static_cast<std::size_t>(key)].firstChild;
    return ValidIndex(first) && first != key;
}

std::u16string ntfs::Name(std::int64_t key) const {
    return ValidIndex(key) ? m_entries[static_cast<std::size_t>(key)].name : std::u16string();
}

bool ntfs::IsFolder(std::int64_t key) const { return ValidIndex(key) && m_entries[static_cast<std::size_t>(key)].IsFolder(); }

bool ntfs::IsDeleted(std::int64_t key) const {
    return ValidIndex(key) && m_entries[static_cast<std::size_t>(key)].IsDeleted();
}

std::int64_t ntfs::Size(std::int64_t key) const {
    return ValidIndex(key) ? m_entries[static_cast<std::size_t>(key)].dataSize : 0;
}

void ntfs::Rename(std::int64_t key, std::u16string name) {
    if (ValidIndex(key)) m_entries[static_cast<std::size_t>(key)].name = std::move(name);
}

void ntfs::FreeNames() {
    for (auto& e : m_entries)
        if (!e.pseudo) e.name.clear();
}

NtfsTimes ntfs::GetFileTimes(std::int64_t index) const {
    NtfsTimes times;
    if (!ValidIndex(index)) return times;
    const NtfsEntry& e = m_entries[static_cast<std::size_t>(index)];
    if (e.pseudo) return times;
    times.creation = e.creation;
    times.modification = e.modification;
    times.access = e.access;
    times.letters = JoinAttributeLetters(e.letterBits, {{0x0001, u"-R"},
                                                        {0x0002, u"-H"},
                                                        {0x0200, u"-S"},
                                                        {0x0020, u"-A"},
                                                        {0x0800, u"-C"},
                                                        {0x4000, u"-E"}});
    return times;
}

EntryColumnTexts ntfs::GetTimesText(std::int64_t index) const {
    const NtfsTimes times = GetFileTimes(index);
    EntryColumnTexts texts;
    FileTimeDateTexts(times.creation, times.access, times.modification, *m_localTime, texts);
    texts.attributes = times.letters;
    return texts;
}

std::u16string ntfs::GetSizeText(std::int64_t index) const { return SizeText(Size(index)); }

NtfsDataInfo ntfs::GetDataInfo(const NtfsRecordView& view) const {
    NtfsDataInfo info;
    const NtfsAttribute* data = view.UnnamedData();
    if (data == nullptr) return info;
    if (!data->nonResident) {
        info.kind = 'R';
        info.offset = data->valueOffset;
        info.length = data->valueLength;
        info.realSize = data->valueLength;
        return info;
    }
    info.kind = 'N';
    info.offset = data->runListOffset;
    info.length = data->length - data->runListOffset;
    info.compressionUnitExponent = data->compressionUnitExponent;
    info.firstVcn = data->firstVcn;
    info.lastVcn = data->lastVcn;
    info.allocatedSize = data->allocatedSize;
    info.realSize = data->realSize;
    if ((data->flags & 0x00FF) != 0)
        info.storage = u"Compressed";
    else if ((data->flags & 0x4000) != 0)
        info.storage = u"Encrypted";
    else if (data->flags == 0)
        info.storage = u"Normal";
    return info;
}

std::vector<std::int64_t> ntfs::ReadAttributeList(const NtfsRecordView& view) const {
    std::vector<std::int64_t> records;
    const NtfsAttribute* list = view.Find(kAttrAttributeList);
    if (list == nullptr) return records;
    const std::vector<std::uint8_t> listBytes = AttributeValue(view, *list);
    for (const auto& item : DecodeAttributeList(ByteView(listBytes.data(), listBytes.size())))
        if (item.type == kAttrData && item.name.empty()) records.push_back(item.recordNumber);
    return records;
}

DumpResult ntfs::Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                         std::u16string_view name) const {
    return DumpFile(key, output, folder, name);
}

void ntfs::ReadClusters(std::int64_t lcn, std::size_t clusters, std::uint8_t* buffer, DumpResult& result) const {
    const auto cs = static_cast<std::size_t>(m_nClusterSize);
    const std::int64_t start = ClusterOffset(lcn, m_nClusterSize);
    if (start >= 0 && ReadVolume(start, buffer, clusters * cs)) return;
    for (std::size_t k = 0; k < clusters; ++k) {
        const std::int64_t offset = ClusterOffset(lcn + static_cast<std::int64_t>(k), m_nClusterSize);
        if (offset < 0 || !ReadVolume(offset, buffer + k * cs, cs)) {
            std::memset(buffer + k * cs, 0, cs);
            result.zeroBytes += cs;
        }
    }
}

bool ntfs::WritePlain(const NtfsStream& stream, OutputFile& file, DumpResult& result) const {
    const std::int64_t cs = m_nClusterSize;
    const std::int64_t size = stream.realSize;
    // Large files go in 1 MiB blocks; a small one gets a buffer of its own size, since most
    // files are small and zero-filling a whole block for each would cost more than the reading.
    const auto fileClusters = static_cast<std::size_t>(std::max<std::int64_t>(1, (size + cs - 1) / cs));
    const std::size_t blockClusters =
        std::min(fileClusters, std::max<std::size_t>(1, kBlockSize / static_cast<std::size_t>(cs)));
    std::vector<std::uint8_t> block(blockClusters * static_cast<std::size_t>(cs));
    std::int64_t pos = 0;
    while (pos < size) {
        const std::int64_t vcn = pos / cs;
        const std::size_t r = RunAt(stream.runs, vcn);
        std::int64_t clusters = static_cast<std::int64_t>(blockClusters);
        bool lost = false;
        bool sparse = false;
        if (r >= stream.runs.size() || !Contains(stream.runs[r], vcn)) {
            lost = true;  // no extent describes this part: written as zeros
            if (r < stream.runs.size()) clusters = std::min(clusters, stream.runs[r].firstVcn - vcn);
        } else {
            const DataRun& run = stream.runs[r];
            clusters = std::min(clusters, run.firstVcn + static_cast<std::int64_t>(run.clusterCount) - vcn);
            sparse = run.sparse;
        }
        const std::int64_t want = std::min(clusters * cs, size - pos);
        const auto n = static_cast<std::size_t>(want);
        const auto whole = static_cast<std::size_t>((want + cs - 1) / cs);
        if (lost || sparse || pos >= stream.initializedSize) {
            std::memset(block.data(), 0, n);
            if (lost) result.zeroBytes += n;
        } else {
            const DataRun& run = stream.runs[r];
            ReadClusters(run.startCluster + (vcn - run.firstVcn), whole, block.data(), result);
        }
        if (pos + want > stream.initializedSize && pos < stream.initializedSize)
            std::memset(block.data() + (stream.initializedSize - pos), 0,
                        static_cast<std::size_t>(pos + want - stream.initializedSize));
        if (!file.Write(block.data(), n)) return false;
        result.bytesWritten += n;
        pos += want;
    }
    return true;
}

bool ntfs::WriteCompressed(const NtfsStream& stream, OutputFile& file, DumpResult& result) const {
    const std::int64_t cs = m_nClusterSize;
    const std::int64_t unitClusters = std::int64_t{1} << stream.compressionUnitExponent;
    const std::int64_t unitBytes = unitClusters * cs;
    const auto unitSize = static_cast<std::size_t>(unitBytes);
    std::vector<std::uint8_t> input(unitSize);
    std::vector<std::uint8_t> output(unitSize);
    std::vector<std::int64_t> lcns(static_cast<std::size_t>(unitClusters));
    for (std::int64_t pos = 0, unit = 0; pos < stream.realSize; pos += unitBytes, ++unit) {
        // Where each cluster of the unit lies; -1: sparse or not described.
        std::int64_t allocated = 0;
        for (std::int64_t k = 0; k < unitClusters; ++k) {
            const std::int64_t vcn = unit * unitClusters + k;
            const std::size_t r = RunAt(stream.runs, vcn);
            std::int64_t lcn = -1;
            if (r < stream.runs.size() && Contains(stream.runs[r], vcn) && !stream.runs[r].sparse)
                lcn = stream.runs[r].startCluster + (vcn - stream.runs[r].firstVcn);
            lcns[static_cast<std::size_t>(k)] = lcn;
            if (lcn >= 0) allocated = k + 1;
        }
        std::fill(input.begin(), input.end(), std::uint8_t{0});
        for (std::int64_t k = 0; k < allocated;) {
            std::int64_t n = 1;
            const std::int64_t lcn = lcns[static_cast<std::size_t>(k)];
            if (lcn < 0) {
                ++k;
                continue;
            }
            while (k + n < allocated && lcns[static_cast<std::size_t>(k + n)] == lcn + n) ++n;
            ReadClusters(lcn, static_cast<std::size_t>(n), input.data() + k * cs, result);
            k += n;
        }
        const std::uint8_t* unitData = output.data();
        if (allocated == 0) {
            std::fill(output.begin(), output.end(), std::uint8_t{0});
        } else if (allocated == unitClusters) {
            unitData = input.data();
        } else {
            std::fill(output.begin(), output.end(), std::uint8_t{0});
            Lznt1State state;
            state.input = input.data();
            state.inputLength = static_cast<std::size_t>(allocated * cs);
            state.output = output.data();
            state.outputCapacity = unitSize;
            DecompressLznt1(state);  // a damaged unit keeps what was decoded, padded with zeros
        }
        const auto n = static_cast<std::size_t>(std::min(unitBytes, stream.realSize - pos));
        std::vector<std::uint8_t>& out = unitData == input.data() ? input : output;
        if (pos + static_cast<std::int64_t>(n) > stream.initializedSize) {
            const std::int64_t from = std::max<std::int64_t>(0, stream.initializedSize - pos);
            std::fill(out.begin() + from, out.begin() + static_cast<std::ptrdiff_t>(n), std::uint8_t{0});
        }
        if (!file.Write(out.data(), n)) return false;
        result.bytesWritten += n;
    }
    return true;
}

bool ntfs::WriteStream(const NtfsStream& stream, OutputFile& file, DumpResult& result) const {
    if (!stream.present || stream.realSize <= 0) return true;
    if (!stream.resident) {
        // A damaged size never makes a file longer than its extents and allocation describe.
        const std::int64_t end = stream.runs.empty() ? 0
                                                     : stream.runs.back().firstVcn +
                                                           static_cast<std::int64_t>(stream.runs.back().clusterCount);
        std::int64_t limit = ClusterOffset(end, m_nClusterSize);
        limit = std::max(limit, stream.allocatedSize);
        if (limit >= 0 && stream.realSize > limit) {
            NtfsStream bounded = stream;
            bounded.realSize = limit;
            bounded.initializedSize = std::min(bounded.initializedSize, limit);
            return WriteStream(bounded, file, result);
        }
    }
    if (stream.resident) {
        if (!file.Write(stream.value.data(), stream.value.size())) return false;
        result.bytesWritten += stream.value.size();
        return true;
    }
    if (m_nClusterSize <= 0) return false;
    const bool compressed = (stream.flags & 0x00FF) != 0 && stream.compressionUnitExponent < 16 &&
                            (std::int64_t{1} << stream.compressionUnitExponent) * m_nClusterSize <= kMaxUnitBytes;
    return compressed ? WriteCompressed(stream, file, result) : WritePlain(stream, file, result);
}

DumpResult ntfs::DumpFile(std::int64_t index, OutputFolder& output, const std::u16string& folder,
                          std::u16string_view name) const {
    DumpResult result;
    if (!ValidIndex(index)) return result;
    const NtfsEntry& e = m_entries[static_cast<std::size_t>(index)];
    if (!e.named || e.pseudo) return result;
    const std::u16string fileName = name.empty() ? Trimmed(e.name) : std::u16string(name);
    if (fileName.empty()) return result;
    NtfsRecordView view;
    if (!LoadEntryRecord(index, view) || !view.HasFileSignature()) return result;
    NtfsStream stream;
    if (!e.IsFolder()) {
        const std::int64_t baseNumber = BaseNumberOf(index);
        stream = GatherStream(view, baseNumber, [&](std::int64_t number, NtfsRecordView& extension) {
            return LoadListedRecord(number, baseNumber, extension);
        });
    }
    std::unique_ptr<OutputFile> file = output.MakeFile(folder, fileName, result.path);
    if (!file) return result;
    bool ok = WriteStream(stream, *file, result);
    FileTimes times;
    times.creation = e.creation;
    times.access = e.access;
    times.modification = e.modification;
    ok = file->SetTimes(times) && ok;
    ok = file->Close() && ok;
    result.ok = ok;
    return result;
}

}  // namespace vanterra
