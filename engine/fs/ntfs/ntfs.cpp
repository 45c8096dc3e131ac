/*
 * Prepares a volume for reading and answers questions about the entries kept from it.
 * CheckBootSector has to run before LocateMft, which relies on the boot sector bytes, the validity
 * flag and the volume size it leaves behind. LocateMft then sets the cluster size and the MFT's
 * runs, or hands over to a sweep when no boot sector was usable. Keep packs parsed records into
 * the shared table m_entries, and the size, time and text getters read them back by index.
 */
#include "engine/fs/ntfs/ntfs.h"

#include <algorithm>
#include <cstring>

#include "engine/base/ByteView.h"
#include "engine/fs/ntfs/NtfsHelpers.h"
#include "engine/fs/RowTexts.h"

namespace vanterra {
namespace {

using namespace ntfs_helpers;

bool IsNtfsBoot(ByteView boot) { return boot.Matches(3, "NTFS") && ClusterSizeOf(boot) != 0; }

}  // namespace

// The base is constructed before m_entries, so its constructor receives a table that does not
// exist yet and must not use its contents.
ntfs::ntfs() : TableKeptParser(m_entries), m_localTime(SystemLocalTime()) {}

ntfs::~ntfs() = default;

bool ntfs::CheckBootSector() {
    m_pBootSector = std::make_unique<std::array<std::uint8_t, 512>>();
    ReadVolume(0, m_pBootSector->data(), 512);
    const std::int64_t disk = DiskBytesAfterVolumeStart();
    // A negative disk value sets no limit and leaves the size as given.
    auto clamp = [disk](std::int64_t size) { return disk >= 0 && size > disk ? disk : size; };
    m_nVolumeSize = clamp(VolumeSize());
    if (m_nVolumeSize == 0 && disk > 0) m_nVolumeSize = disk;
    m_bBootValid = IsNtfsBoot(ByteView(m_pBootSector->data(), 512));
    if (!m_bBootValid) {
        // The backup boot sector sits in the volume's last sector.
        for (const std::int64_t end : {m_nVolumeSize, disk}) {
            // Below 1024 bytes the computed position would be 0, the sector already tested.
            if (end < 1024) continue;
            std::array<std::uint8_t, 512> backup{};
            // Rounds down to the start of the last whole sector: an end of 10300 gives 9788 / 512
            // = 19, so offset 9728.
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
        // Comparing by division first keeps the product from overflowing; a sector count too large
        // is capped at INT64_MAX and then cut by the clamp.
        const std::uint64_t bytes = sectors <= static_cast<std::uint64_t>(INT64_MAX) / boot.Le16(0x0B)
                                        ? sectors * boot.Le16(0x0B)
                                        : static_cast<std::uint64_t>(INT64_MAX);
        m_nVolumeSize = clamp(static_cast<std::int64_t>(bytes));
    }
    // Success means a known size, not a valid boot sector; LocateMft tests m_bBootValid itself.
    return m_nVolumeSize != 0;
}

bool ntfs::LocateMft() {
    const ByteView boot = m_pBootSector ? ByteView(m_pBootSector->data(), 512) : ByteView();
    m_nClusterSize = ClusterSizeOf(boot);
    // A provisional size for the sweep, which replaces it once it finds a matching $MFT record.
    if (m_nClusterSize == 0) m_nClusterSize = 4096;
    if (!m_bBootValid) return MftSweep();

    m_bMftRunsReady = true;
    m_bRunsFromFirstRecord = false;
    m_mftRuns.clear();
    SetStatus(u"boot sector is fine.Getting run of mft entry...");
    // Record 0 of the MFT, else the mirror's copy of it.
    for (const std::size_t field : {std::size_t{0x30}, std::size_t{0x38}}) {
        const std::uint64_t cluster = boot.Le64(field);
        // Keeps the multiplication below within range. With 4096-byte clusters, cluster 786432
        // lies at offset 3221225472.
        if (cluster == 0 || cluster > static_cast<std::uint64_t>(INT64_MAX / m_nClusterSize)) continue;
        const std::int64_t offset = static_cast<std::int64_t>(cluster) * m_nClusterSize;
        // Stays at the main MFT's position even when the runs come from the mirror.
        if (field == 0x30) m_nMftOffset = offset;
        std::vector<std::uint8_t> raw(kMftRecordSize);
        ReadVolume(offset, raw.data(), raw.size());
        NtfsRecordView record;
        if (!record.Decode(raw.data(), offset)) continue;
        if (GetRuns(record, m_mftRuns, m_nMftSize)) break;
    }
    SetStatus(u"Got run...");
    return true;
}

std::int64_t ntfs::Size(std::int64_t key) const {
    return ValidIndex(key) ? m_entries.Fields(key).dataSize : 0;
}

// Collects the yes/no facts of a record into one flag byte, so later passes can test them through
// Is without the record. A record lacking the "FILE" signature is still appended, marked
// kNotRecord, so it keeps its place in the table.
std::uint32_t ntfs::Keep(const NtfsEntry& e) {
    const auto flags = static_cast<std::uint8_t>(
        (e.IsFolder() ? EntryTable::kFolder : 0) | (e.IsDeleted() ? EntryTable::kDeleted : 0) |
        (e.pseudo ? EntryTable::kPseudo : 0) |
        (std::memcmp(e.signature, "FILE", 4) != 0 ? EntryTable::kNotRecord : 0) | (e.named ? kNamed : 0) |
        (e.extension ? kExtension : 0) | (e.orphan ? kOrphan : 0) | (e.hasAttributeList ? kAttributeList : 0));
    return m_entries.Append(e.name, EntryTable::KeyOf(e.parent), flags, e);
}

// An invalid index or a pseudo entry yields default times and no letters.
NtfsTimes ntfs::GetFileTimes(std::int64_t index) const {
    NtfsTimes times;
    if (!ValidIndex(index) || Is(index, EntryTable::kPseudo)) return times;
    const NtfsFields& e = m_entries.Fields(index);
    times.creation = e.creation;
    times.modification = e.modification;
    times.access = e.access;
    // The masks follow the Windows file attribute bits, so -S marks a sparse file. A value of
    // 0x0021 matches -R and -A.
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
    // Access comes before modification here, unlike the order in GetFileTimes.
    FileTimeDateTexts(times.creation, times.access, times.modification, *m_localTime, texts);
    texts.attributes = times.letters;
    return texts;
}

std::u16string ntfs::GetSizeText(std::int64_t index) const { return SizeText(Size(index)); }

// Describes only the unnamed data attribute held in this record; extents in extension records are
// not followed. Without one, the result keeps its defaults.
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
    // Spans from the run list to the attribute's end, so it can include bytes after the list's
    // terminator.
    info.length = data->length - data->runListOffset;
    info.compressionUnitExponent = data->compressionUnitExponent;
    info.firstVcn = data->firstVcn;
    info.lastVcn = data->lastVcn;
    info.allocatedSize = data->allocatedSize;
    info.realSize = data->realSize;
    // Compression is tested first, so flags 0x4001 read as Compressed. Flags such as 0x8000 match
    // no branch and leave storage at its default.
    if ((data->flags & 0x00FF) != 0)
        info.storage = u"Compressed";
    else if ((data->flags & 0x4000) != 0)
        info.storage = u"Encrypted";
    else if (data->flags == 0)
        info.storage = u"Normal";
    return info;
}

}  // namespace vanterra
