// Reading MFT records: along the MFT's runs into the table, one at a time by index or by
// record number, and the attribute values and data runs they hold.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "engine/base/ByteView.h"
#include "engine/base/NumberText.h"
#include "engine/fs/ntfs/NtfsHelpers.h"
#include "engine/fs/ntfs/ntfs.h"

namespace vanterra {
namespace {

using namespace ntfs_helpers;

// One step of the MFT scan: 1024 whole records, so no record straddles two blocks.
constexpr std::size_t kBlockSize = 1048576;
// An attribute list longer than this is damaged.
constexpr std::int64_t kMaxAttributeList = 8 * 1048576;

}  // namespace

// Rebuilds the table by reading the MFT's runs from start to end. Each record in range is passed
// on, readable or not, because skipping one would shift the keys of all that follow.
void ntfs::ReadMftRecords() {
    if (!m_bMftRunsReady || !Continue()) return;
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    // Has to happen before the table is cleared, since record 0 is loaded through the entry that
    // the present table holds for it.
    if (m_bRunsFromFirstRecord && !m_entries.Empty()) {
        SetStatus(u"getting run of mft...");
        NtfsRecordView first;
        if (LoadEntryRecord(0, first)) GetRuns(first, m_mftRuns, m_nMftSize);
        SetStatus(u"got run...");
    }
    m_entries.Clear();
    m_recordMap.clear();
    // Set before the scan, because ParseRecord tests it for each record. From here on,
    // LoadEntryRecord and LoadListedRecord find a record by its index in m_mftRuns and not by its
    // disk offset.
    m_bTableFromMft = true;
    m_bDeepLinking = false;
    std::int64_t clusters = 0;
    // The end of the highest run counts, not the sum of the lengths, so records after a gap keep
    // their numbers: 10 clusters at VCN 0 and 10 at VCN 20 give 30.
    for (const auto& run : m_mftRuns) clusters = std::max(clusters, run.firstVcn + static_cast<std::int64_t>(run.clusterCount));
    // A cluster count whose size in bytes would overflow becomes 0, and no record is read.
    std::int64_t bytes = clusters <= INT64_MAX / m_nClusterSize ? clusters * m_nClusterSize : 0;
    // A size of 0 or less sets no limit.
    if (m_nMftSize > 0 && m_nMftSize < bytes) bytes = m_nMftSize;
    if (m_nVolumeSize > 0 && m_nVolumeSize < bytes) bytes = m_nVolumeSize;
    // Keys are record numbers: the table holds as many as a key can name.
    const std::int64_t records =
        std::min<std::int64_t>(bytes / static_cast<std::int64_t>(kMftRecordSize), EntryTable::kMaxEntries - 1);
    constexpr std::int64_t kRecordsPerBlock = kBlockSize / kMftRecordSize;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::int64_t>(kBlockSize, records * 1024)));
    std::size_t lastRun = SIZE_MAX;
    for (std::int64_t first = 0; first < records; first += kRecordsPerBlock) {
        if (!Continue()) break;
        const std::size_t run = RunAt(m_mftRuns, first * 1024 / m_nClusterSize);
        if (run != lastRun && run < m_mftRuns.size()) {
            lastRun = run;
            SetStatus(FormatText(u"parsing %d cluster of MFT run.", {m_mftRuns[run].startCluster}));
        }
        const std::int64_t count = std::min(kRecordsPerBlock, records - first);
        // A failed read does not end the scan. The buffer is cleared on each call, so records of
        // the block before are not parsed again.
        ReadMftStream(m_mftRuns, first * 1024, block.data(), static_cast<std::size_t>(count) * 1024);
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t pos = (first + k) * 1024;
            const std::size_t r = RunAt(m_mftRuns, pos / m_nClusterSize);
            // Stays -1 for a record in a gap or a sparse run, which has no place on the volume.
            // With 4096-byte clusters, record 5 starts at byte 5120 and so is looked up in cluster
            // 1.
            std::int64_t offset = -1;
            if (r < m_mftRuns.size() && m_mftRuns[r].Contains(pos / m_nClusterSize) && !m_mftRuns[r].sparse)
                offset = VolumeOffset(m_mftRuns[r], pos, m_nClusterSize, 0);
            NtfsRecordView view;
            view.Decode(block.data() + k * 1024, offset);
            ParseRecordAt(offset, view);
        }
    }
}

std::int64_t ntfs::ParseRecordAt(std::int64_t offset, const NtfsRecordView& record) {
    return EntryTable::Wide(Keep(ParseRecord(offset, record)));
}

NtfsEntry ntfs::ParseRecord(std::int64_t offset, const NtfsRecordView& record) {
    NtfsEntry e;
    e.recordOffset = offset;
    ParseAttributes(record, e);
    // A table read along the MFT finds records by index; one found in disk order by number,
    // and only an extension record is ever looked for so.
    if (!m_bTableFromMft && record.RecordNumber() >= 0 && record.IsExtension()) m_recordMap.emplace(record.RecordNumber(), offset);
    return e;
}

// Fills an entry from its own record alone. A name or first $DATA extent that sits in an extension
// record is added later by ResolveThroughLists.
void ntfs::ParseAttributes(const NtfsRecordView& view, NtfsEntry& e) {
    std::memcpy(e.signature, view.Raw().data(), 4);
    // The four signature bytes are kept whatever they are, but without FILE nothing else is taken
    // from the record.
    if (!view.HasFileSignature()) return;
    e.recordNumber = view.RecordNumber();
    // An extension carries attributes of another record, so it gets no name, times or size of its
    // own.
    if (view.IsExtension()) {
        e.extension = true;
        return;
    }
    e.flags = view.Flags();
    if (const NtfsAttribute* si = view.Find(kAttrStandardInformation); si != nullptr) {
        const ByteView value = view.Value(*si);
        // The length covers four 8-byte times. The one at 0x10, when the record itself last
        // changed, is not kept.
        if (value.Has(0, 0x20)) {
            e.creation = value.Le64(0);
            e.modification = value.Le64(8);
            e.access = value.Le64(0x18);
        }
    }
    TakeNames(view.FileNames(), e);
    e.hasAttributeList = view.Find(kAttrAttributeList) != nullptr;
    // Only the extent that starts at VCN 0 gives the stream's size. If the base record holds a
    // later one, the size stays 0 until ResolveThroughLists finds the first.
    if (const NtfsAttribute* data = view.UnnamedData(); data != nullptr)
        e.dataSize = data->nonResident ? (data->firstVcn == 0 ? data->realSize : 0) : data->valueLength;
}

// Reads a span of a stream, crossing from run to run as needed. The buffer is cleared first, so
// sparse parts, and everything from the first gap in the runs onward, stay zero. False means that
// some part did not come from the volume. GetRuns and AttributeValue sort their runs before they
// call this.
bool ntfs::ReadMftStream(const std::vector<DataRun>& runs, std::int64_t offset, std::uint8_t* buffer,
                         std::size_t count) const {
    if (count == 0) return true;
    std::memset(buffer, 0, count);
    if (m_nClusterSize <= 0 || offset < 0) return false;
    const std::int64_t cs = m_nClusterSize;
    bool all = true;
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t pos = offset + static_cast<std::int64_t>(done);
        const std::int64_t vcn = pos / cs;
        const std::size_t r = RunAt(runs, vcn);
        if (r >= runs.size() || !runs[r].Contains(vcn)) return false;  // beyond the known MFT
        const DataRun& run = runs[r];
        const auto n = static_cast<std::size_t>(
            BytesInClusters(run.ClustersFrom(vcn), pos, cs, static_cast<std::int64_t>(count - done)));
        if (run.sparse) {
            // Zeros from a sparse run are no stored record, so they count as unread, and
            // LoadEntryRecord then flags those sectors.
            all = false;
        } else {
            const std::int64_t at = VolumeOffset(run, pos, cs, 0);
            // A failed piece does not stop the loop, so the pieces after it are still read.
            if (at < 0 || !ReadVolume(at, buffer + done, n)) all = false;
        }
        done += n;
    }
    return all;
}

// Returns the bytes of an attribute wherever they are stored, at most kMaxAttributeList of them
// when it is non-resident. Where runs are missing the bytes stay zero, and a type of 0 ends the
// walk in DecodeAttributeList.
std::vector<std::uint8_t> ntfs::AttributeValue(const NtfsRecordView& view, const NtfsAttribute& attribute) const {
    if (!attribute.nonResident) {
        const ByteView value = view.Value(attribute);
        return std::vector<std::uint8_t>(value.data(), value.data() + value.size());
    }
    const std::int64_t size = std::min(attribute.realSize, kMaxAttributeList);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    // Sorted as a copy, because the attribute belongs to the caller's view.
    std::vector<DataRun> runs = attribute.runs;
    SortRuns(runs);
    ReadMftStream(runs, 0, bytes.data(), bytes.size());
    return bytes;
}

// Collects a file's unnamed $DATA from its base record and from the extension records its
// attribute list names, which load fetches by number. Runs are appended as they are found and
// sorted once at the end. The sizes come from an extent at VCN 0; if none turns up they keep their
// defaults, and the runs found are still returned.
NtfsStream ntfs::GetRuns(const NtfsRecordView& base, std::int64_t baseNumber, const RecordLoader& load) const {
    NtfsStream stream;
    const NtfsAttribute* data = base.UnnamedData();
    const NtfsAttribute* list = base.Find(kAttrAttributeList);
    auto takeSizes = [&stream](const NtfsAttribute& a) {
        stream.realSize = a.realSize;
        stream.allocatedSize = a.allocatedSize;
        // A damaged record can claim more initialized bytes than real ones; the cap keeps
        // initializedSize from exceeding realSize.
        stream.initializedSize = std::min(a.initializedSize, a.realSize);
        stream.flags = a.flags;
        stream.compressionUnitExponent = a.compressionUnitExponent;
    };
    // Resident data is complete in the base record, so the attribute list is not consulted.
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
            // The base record's extent was taken above. An extension with several extents is
            // listed once for each but loaded once: if record 40 is listed at VCN 0 and at VCN
            // 100, the first load takes both.
            if (item.recordNumber == baseNumber || !loaded.insert(item.recordNumber).second) continue;
            NtfsRecordView extension;
            // Stops at the first record that does not load and keeps the extents gathered so far.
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

// Finds the runs of the MFT itself, so the base number is fixed at 0. Both outputs are overwritten
// even when the result is false because no run was found.
bool ntfs::GetRuns(const NtfsRecordView& record, std::vector<DataRun>& runs, std::int64_t& realSize) const {
    // The extension records are read through the base record's own runs, which grow as
    // extents are found.
    std::vector<DataRun> known;
    if (const NtfsAttribute* data = record.UnnamedData(); data != nullptr && data->nonResident) known = data->runs;
    SortRuns(known);
    std::vector<std::uint8_t> raw(kMftRecordSize);
    const NtfsStream stream = GetRuns(record, 0, [&](std::int64_t number, NtfsRecordView& view) {
        // Record 0 is the base itself, and the upper bound keeps number * 1024 from overflowing.
        if (number <= 0 || number > INT64_MAX / 1024) return false;
        if (!ReadMftStream(known, number * 1024, raw.data(), raw.size())) return false;
        if (!view.Decode(raw.data(), -1) || !view.IsExtension() || view.BaseRecord() != 0) return false;
        // Added before returning, because the next extension may lie in a part of the MFT that
        // only this one maps. If the base maps records 0 to 999 and record 30 maps 1000 to 1999,
        // record 1200 can be read only after record 30.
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

// Gives the number by which extension records name this entry as their base. For a table in disk
// order it comes from the record's header and can be -1, in which case ResolveThroughLists skips
// the entry.
std::int64_t ntfs::BaseNumberOf(std::int64_t index) const {
    if (m_bTableFromMft) return index;
    return m_entries.Fields(index).recordNumber;
}

// Reads an entry's record again, through the MFT's runs or at its disk offset. True means that the
// read was tried, not that it succeeded: lost sectors are flagged in unreadSectors, and the view
// is decoded from what there is.
bool ntfs::LoadEntryRecord(std::int64_t index, NtfsRecordView& view, std::uint32_t* unreadSectors) const {
    if (!ValidIndex(index) || Is(index, EntryTable::kPseudo)) return false;
    const NtfsFields& e = m_entries.Fields(index);
    if (!m_bTableFromMft && e.recordOffset < 0) return false;
    std::array<std::uint8_t, kMftRecordSize> raw{};
    auto read = [&](std::int64_t within, std::uint8_t* buffer, std::size_t count) {
        return m_bTableFromMft ? ReadMftStream(m_mftRuns, index * 1024 + within, buffer, count)
                               : ReadVolume(e.recordOffset + within, buffer, count);
    };
    std::uint32_t unread = 0;
    // When the whole record fails, each 512-byte sector is tried alone, so that one bad sector
    // does not cost the other. If only the second is lost, unread is 2.
    if (!read(0, raw.data(), raw.size())) {
        // Which of its sectors the record lost: the bytes kept in them are not the file's.
        for (std::size_t sector = 0; sector < kMftRecordSize / 512; ++sector)
            if (!read(static_cast<std::int64_t>(sector * 512), raw.data() + sector * 512, 512)) unread |= 1u << sector;
    }
    if (unreadSectors != nullptr) *unreadSectors = unread;
    view.Decode(raw.data(), e.recordOffset);
    return true;
}

// Loads an extension that an attribute list names, and accepts it only if its header points back
// to baseNumber. A stale list can name a record since reused for another file, whose names and
// data must not be mixed in.
bool ntfs::LoadListedRecord(std::int64_t recordNumber, std::int64_t baseNumber, NtfsRecordView& view) const {
    if (m_bTableFromMft) {
        if (!ValidIndex(recordNumber) || !LoadEntryRecord(recordNumber, view)) return false;
        return view.IsExtension() && view.BaseRecord() == baseNumber;
    }
    // Records found in disk order: the one with that number that belongs to this base.
    auto [first, last] = m_recordMap.equal_range(recordNumber);
    std::array<std::uint8_t, kMftRecordSize> raw{};
    // Several records found on the disk can carry the same number; the first that has the
    // signature and names this base is taken.
    for (auto it = first; it != last; ++it) {
        ReadVolume(it->second, raw.data(), raw.size());
        if (view.Decode(raw.data(), it->second) && view.IsExtension() && view.BaseRecord() == baseNumber) return true;
    }
    return false;
}

// Adds the name and data size that ParseAttributes could not find in the base record, since NTFS
// moves attributes to extension records when the base is full. It has to run before the entries
// are linked, because linking uses the names and parents set here.
void ntfs::ResolveThroughLists() {
    for (std::size_t i = 0; i < m_entries.Size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        if (!Is(index, kAttributeList) || Is(index, kExtension)) continue;
        NtfsRecordView base;
        if (!LoadEntryRecord(index, base)) continue;
        const std::int64_t baseNumber = BaseNumberOf(index);
        if (baseNumber < 0) continue;
        const NtfsAttribute* list = base.Find(kAttrAttributeList);
        if (list == nullptr) continue;
        const std::vector<std::uint8_t> listBytes = AttributeValue(base, *list);
        const auto items = DecodeAttributeList(ByteView(listBytes.data(), listBytes.size()));
        if (!Is(index, kNamed)) {
            // Names are gathered from all the listed extensions before one is chosen, so a long
            // name in a later record wins over a DOS name in an earlier one.
            std::vector<NtfsFileName> names;
            std::set<std::int64_t> loaded;
            for (const auto& item : items) {
                // A record holding several names is listed once for each, and loaded keeps those
                // names from being added again.
                if (item.type != kAttrFileName || item.recordNumber == baseNumber ||
                    !loaded.insert(item.recordNumber).second)
                    continue;
                NtfsRecordView extension;
                if (!LoadListedRecord(item.recordNumber, baseNumber, extension)) continue;
                const auto more = extension.FileNames();
                names.insert(names.end(), more.begin(), more.end());
            }
            // A scratch entry: only the fields copied below reach the table, so the times and
            // flags already stored there are kept.
            NtfsEntry e;
            TakeNames(names, e);
            if (e.IsFolder()) m_entries.Set(index, EntryTable::kFolder, true);
            if (e.named) {
                m_entries.SetName(index, e.name);
                m_entries.Set(index, kNamed, true);
                m_entries.SetParent(index, EntryTable::KeyOf(e.parent));
                m_entries.Fields(index).letterBits = e.letterBits;
            }
        }
        const NtfsAttribute* data = base.UnnamedData();
        // Resident data has a firstVcn of 0, so only a missing $DATA or a later extent leads to
        // the list.
        if (data == nullptr || data->firstVcn != 0) {
            for (const auto& item : items) {
                if (item.type != kAttrData || !item.name.empty() || item.firstVcn != 0) continue;
                NtfsRecordView extension;
                // The first item at VCN 0 settles the search. If it is in the base record or does
                // not load, the size stays as ParseAttributes left it.
                if (item.recordNumber == baseNumber || !LoadListedRecord(item.recordNumber, baseNumber, extension))
                    break;
                if (const NtfsAttribute* d = extension.UnnamedData(); d != nullptr && d->firstVcn == 0)
                    m_entries.Fields(index).dataSize = d->nonResident ? d->realSize : d->valueLength;
                break;
            }
        }
    }
}

// Gives the records that hold extents of the unnamed $DATA, in list order. A record appears once
// for each of its listed extents, and the base record's own number is included when the list names
// it.
std::vector<std::int64_t> ntfs::ReadAttributeList(const NtfsRecordView& view) const {
    std::vector<std::int64_t> records;
    const NtfsAttribute* list = view.Find(kAttrAttributeList);
    if (list == nullptr) return records;
    const std::vector<std::uint8_t> listBytes = AttributeValue(view, *list);
    for (const auto& item : DecodeAttributeList(ByteView(listBytes.data(), listBytes.size())))
        if (item.type == kAttrData && item.name.empty()) records.push_back(item.recordNumber);
    return records;
}

}  // namespace vanterra
