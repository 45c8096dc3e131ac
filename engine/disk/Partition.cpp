#include "engine/disk/Partition.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

constexpr std::uint64_t kSectorSize = 512;
// The last sector whose byte offset still fits in the reader's signed 64-bit offsets.
constexpr std::uint64_t kMaxSector = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / kSectorSize;

// Where the four 16-byte entries of an MBR or EBR start.
constexpr std::size_t kTableEntriesOffset = 446;
constexpr int kMaxExtendedRecords = 50;

// Sane limits for a GPT header's entry array before anything is allocated: a standard disk
// has 128 entries of 128 bytes.
constexpr std::uint32_t kMinGptEntrySize = 128;
constexpr std::uint64_t kMaxGptArrayBytes = 1 << 20;
constexpr std::size_t kGptNameUnits = 36;

constexpr std::uint64_t kScanPieceSectors = 2048;  // 1 MiB

bool IsExtended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// Every read of the finder goes through a view at base 0, so the page's reader keeps its base
// and position whatever another thread does with them.
std::unique_ptr<readWriteInterface> DiskView(const readWriteInterface& reader) {
    auto view = reader.View();
    view->m_nVolumeBase = 0;
    return view;
}

bool ReadSectors(const readWriteInterface& disk, std::uint64_t sector, void* buffer, std::size_t bytes) {
    if (sector > kMaxSector) {
        std::fill_n(static_cast<std::uint8_t*>(buffer), bytes, std::uint8_t{0});
        return false;
    }
    return disk.ReadAt(static_cast<std::int64_t>(sector * kSectorSize), buffer, bytes);
}

bool HoldsVolumeAt(const readWriteInterface& disk, std::int64_t sector, const RecognitionRow& row) {
    if (!row.bootTest || sector < 0 || static_cast<std::uint64_t>(sector) > kMaxSector - row.headerSector) return false;
    std::uint8_t bytes[kSectorSize];
    return ReadSectors(disk, static_cast<std::uint64_t>(sector) + row.headerSector, bytes, sizeof bytes) &&
           row.bootTest(ByteView(bytes, sizeof bytes)).has_value();
}

// The row that claims an MBR or EBR entry of `type` starting at `start`, and the type's texts.
struct ClaimedType {
    const RecognitionRow* row = nullptr;
    const PartitionTypeRow* type = nullptr;
};

ClaimedType ClaimType(const readWriteInterface& disk, std::uint8_t type, std::int64_t start, bool logical) {
    for (const RecognitionRow& row : RecognitionRows())
        for (const PartitionTypeRow& candidate : row.partitionTypes)
            if (candidate.type == type && !(logical && candidate.primaryOnly) &&
                (!candidate.needsBootTest || HoldsVolumeAt(disk, start, row)))
                return {&row, &candidate};
    return {};
}

std::uint64_t CappedEnd(std::uint64_t start, std::uint64_t sectors, std::uint64_t limit) {
    return start >= limit || sectors >= limit - start ? limit : start + sectors;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::int64_t Signed(std::uint64_t value) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

bool Partition::HoldsVolume(const readWriteInterface& reader, std::int64_t sector, const RecognitionRow& row) {
    return HoldsVolumeAt(*DiskView(reader), sector, row);
}

void Partition::Status(std::u16string_view text) {
    if (m_pStatusWnd) m_pStatusWnd->SetStatus(text);
}

void Partition::RowStatus(const RecognitionRow& row, std::u16string_view text) {
    if (text.find(u"%d") == std::u16string_view::npos) {
        if (!text.empty()) Status(text);
        return;
    }
    const std::size_t index = static_cast<std::size_t>(&row - RecognitionRows().data());
    if (m_statusCounts.size() <= index) m_statusCounts.resize(index + 1);
    Status(FormatText(text, {++m_statusCounts[index]}));
}

bool Partition::ListFind(const RecognitionRow& row, std::uint64_t statedSectors, std::uint64_t start,
                         std::uint64_t sectors, bool insertRowAtTop) {
    const std::uint64_t megabytes = statedSectors / 2048;
    const bool listed = megabytes >= 1 && megabytes <= row.maxMegabytes;
    if (listed || row.statusWhenUnlisted) RowStatus(row, row.foundStatus);
    if (listed)
        Append(VolumeInfo(std::u16string(row.name), m_nVolumeNumber++, row.foundSizeText,
                          static_cast<std::int64_t>(megabytes), Signed(start), sectors),
               insertRowAtTop);
    return listed;
}

void Partition::Append(const VolumeInfo& volume, bool insertRowAtTop) {
    if (m_pOwnerPage) m_pOwnerPage->AppendVolume(volume, insertRowAtTop);
}

void Partition::ReportProgress(std::uint64_t position, std::uint64_t total) {
    if (m_hNotifyWnd)
        m_hNotifyWnd->SetPosition(static_cast<std::int64_t>(
            std::min(1000.0, static_cast<double>(position) / static_cast<double>(total) * 1000.0)));
}

// ---- partition table --------------------------------------------------------------------------

int Partition::ReadPartitionTable(const readWriteInterface& reader) {
    m_nVolumeNumber = 0;
    m_statusCounts.clear();
    const auto disk = DiskView(reader);

    if (m_bUseGpt) {
        std::uint8_t head[2 * kSectorSize];
        const ByteView header(head + kSectorSize, kSectorSize);
        // Without the signature the disk has no GPT, and its MBR is the table to read.
        if (disk->ReadAt(0, head, sizeof head) && header.Matches(0, "EFI PART")) {
            const std::uint64_t arrayLba = header.Le64(72);
            const std::uint32_t count = header.Le32(80);
            const std::uint32_t entrySize = header.Le32(84);
            if (arrayLba != 0 && arrayLba <= kMaxSector && entrySize >= kMinGptEntrySize &&
                std::has_single_bit(entrySize))
                return ReadGpt(*disk, arrayLba, count, entrySize);
        }
    }
    return ReadMbr(*disk);
}

int Partition::ReadGpt(const readWriteInterface& disk, std::uint64_t arrayLba, std::uint32_t count,
                       std::uint32_t entrySize) {
    const std::uint64_t entries = std::min<std::uint64_t>(count, kMaxGptArrayBytes / entrySize);
    std::vector<std::uint8_t> array(static_cast<std::size_t>(entries * entrySize));
    const bool arrayRead = ReadSectors(disk, arrayLba, array.data(), array.size());

    for (std::uint64_t index = 0; index < entries; ++index) {
        const ByteView entry = ByteView(array.data(), array.size()).Sub(static_cast<std::size_t>(index * entrySize), 128);
        if (entry.Le64(0) == 0 && entry.Le64(8) == 0) continue;  // unused slot
        const std::uint64_t first = entry.Le64(32);
        const std::uint64_t last = entry.Le64(40);
        if (first == 0 || last < first || last > kMaxSector) continue;
        const std::u16string name = Utf16FromLe(entry.data() + 56, kGptNameUnits, true);
        if (name == u"Microsoft reserved partition") continue;

        // An unreadable boot sector is classified as the zeros it reads as, so the partition is
        // still listed by its name.
        std::uint8_t bootSector[kSectorSize];
        ReadSectors(disk, first, bootSector, sizeof bootSector);
        const BootSectorClass found = ClassifyBootSector(ByteView(bootSector, sizeof bootSector));
        const std::int64_t start = static_cast<std::int64_t>(first);
        // The entry's range is the volume's exact extent, whatever its boot sector counts; the
        // end sector is inclusive.
        const std::uint64_t sectors = last - first + 1;

        // Listed as found only by a structure that opens the entry's volume (one that lies deeper
        // in its own volume, met here, is not this volume); otherwise by the entry, under the
        // name of a row that lists such volumes by their entry, or the entry's own.
        if (!found.row || found.row->headerSector != 0 || found.row->gptListing != GptListing::AsFound) {
            std::u16string shownName = name;
            for (const RecognitionRow& row : RecognitionRows())
                if (row.gptListing == GptListing::ByEntry && HoldsVolumeAt(disk, start, row)) {
                    shownName = row.name;
                    break;
                }
            Append(VolumeInfo(std::move(shownName), m_nVolumeNumber++, VolumeInfo::kSizeTextBare,
                              static_cast<std::int64_t>(sectors / 2048), start, sectors),
                   false);
            continue;
        }
        ListFind(*found.row, found.sectors, first, sectors, false);
        if (!m_bStop.Continue()) break;
    }
    return arrayRead ? 0 : kReadFault;
}

int Partition::ReadMbr(const readWriteInterface& disk) {
    std::uint8_t mbr[kSectorSize];
    if (!ReadSectors(disk, 0, mbr, sizeof mbr)) return kReadFault;
    const ByteView table(mbr, sizeof mbr);
    std::unordered_set<std::uint64_t> visited;

    // Every slot is looked at: an empty slot or the extended one may come before a primary
    // partition.
    for (std::size_t slot = 0; slot < 4; ++slot) {
        const ByteView entry = table.Sub(kTableEntriesOffset + 16 * slot, 16);
        const std::uint8_t type = entry.U8(4);
        if (type == 0) continue;
        if (IsExtended(type)) {
            if (const int result = ReadExtendedChain(disk, entry.Le32(8), visited); result != 0) return result;
            continue;
        }
        AppendTableEntry(disk, type, entry.Le32(8), entry.Le32(12), false);
    }
    return 0;
}

int Partition::ReadExtendedChain(const readWriteInterface& disk, std::uint64_t extendedBase,
                                 std::unordered_set<std::uint64_t>& visited) {
    std::uint64_t recordOffset = 0;
    for (int records = 0; records < kMaxExtendedRecords; ++records) {
        const std::uint64_t recordSector = extendedBase + recordOffset;
        // A link back to a record already read would list its partitions again.
        if (!visited.insert(recordSector).second) return 0;
        std::uint8_t record[kSectorSize];
        if (!ReadSectors(disk, recordSector, record, sizeof record)) return kReadFault;
        const ByteView table(record, sizeof record);

        bool linked = false;
        for (std::size_t slot = 0; slot < 4 && !linked; ++slot) {
            const ByteView entry = table.Sub(kTableEntriesOffset + 16 * slot, 16);
            const std::uint8_t type = entry.U8(4);
            if (type == 0) return 0;
            if (IsExtended(type)) {
                recordOffset = entry.Le32(8);
                linked = true;
            } else {
                AppendTableEntry(disk, type, recordSector + entry.Le32(8), entry.Le32(12), true);
            }
        }
        if (!linked) return 0;  // four partitions and no link
    }
    return 0;
}

void Partition::AppendTableEntry(const readWriteInterface& disk, std::uint8_t type, std::uint64_t start,
                                 std::uint64_t sectors, bool logical) {
    const std::int64_t first = static_cast<std::int64_t>(start);
    const ClaimedType claimed = ClaimType(disk, type, first, logical);
    if (claimed.row)
        RowStatus(*claimed.row, logical ? claimed.type->logicalStatus : claimed.type->primaryStatus);
    else
        Status(u"found UNKNOWN...");
    Append(VolumeInfo(std::u16string(claimed.row ? claimed.row->name : kUnknownFileSystemName), m_nVolumeNumber++,
                      logical ? VolumeInfo::kSizeTextLogical : VolumeInfo::kSizeTextPrimary,
                      static_cast<std::int64_t>(sectors / 2048), first, sectors),
           false);
}

// ---- boot-sector scan -------------------------------------------------------------------------

int Partition::ScanBootSectors(const readWriteInterface& reader, std::uint64_t totalSectors) {
    m_nVolumeNumber = 0;
    m_statusCounts.clear();
    const auto disk = DiskView(reader);
    const std::uint64_t total = std::min(totalSectors, kMaxSector);
    const std::uint64_t startSector = m_nStartSector >= 1 ? static_cast<std::uint64_t>(m_nStartSector) : 0;
    const bool hasEnd = m_nEndSector >= 1;
    const std::uint64_t endSector = hasEnd ? static_cast<std::uint64_t>(m_nEndSector) : 0;

    Status(u"Scanning partition.....");
    if (m_hNotifyWnd) m_hNotifyWnd->SetRange(0, 1000);

    // A piece never holds more than the disk has from the first sector on.
    std::vector<std::uint8_t> piece(
        static_cast<std::size_t>(std::min(kScanPieceSectors, total > startSector ? total - startSector : 0) * kSectorSize));
    bool gap = false;
    const auto stopped = [this] {
        if (m_bStop.Continue()) return false;
        Status(u"Scanned Partitions");
        return true;
    };

    std::uint64_t position = startSector;
    while (position < total) {
        // An end sector inside a piece still has the whole piece tested.
        if (hasEnd && endSector < position) break;
        // The last piece stops at the disk's end and is probed all the same.
        const std::uint64_t pieceSectors = std::min(kScanPieceSectors, total - position);

        // Whole pieces in which the image stores nothing read as zeros, and zeros hold no boot
        // sector: they are stepped over at once, so a disk that claims far more than it holds
        // costs what it holds. Unreadable ones still tell of the gap.
        const DiskRun run = disk->RunAt(static_cast<std::int64_t>(position * kSectorSize),
                                        (total - position) * kSectorSize);
        const std::uint64_t empty = run.kind == DiskRun::Kind::Stored ? 0 : run.length / kSectorSize;
        if (empty >= pieceSectors) {
            if (run.kind == DiskRun::Kind::Unreadable) gap = true;
            position += empty >= total - position ? total - position : empty - empty % kScanPieceSectors;
            if (stopped()) return gap ? kReadFault : 1;
            ReportProgress(position, total);
            continue;
        }

        const std::size_t pieceBytes = static_cast<std::size_t>(pieceSectors * kSectorSize);
        if (!ReadSectors(*disk, position, piece.data(), pieceBytes)) gap = true;

        std::uint64_t index = 0;
        while (index < pieceSectors) {
            if (stopped()) return gap ? kReadFault : 1;
            const std::uint64_t sector = position + index;
            const BootSectorClass found = ClassifyBootSector(ByteView(piece.data() + index * kSectorSize, kSectorSize));
            // Where the next test starts when the found volume is skipped: the first sector after it.
            std::uint64_t resume = 0;
            // A structure met nearer the disk's start than it lies in its volume belongs to no
            // volume on this disk.
            if (found.row && sector >= found.row->headerSector) {
                const std::uint64_t start = sector - found.row->headerSector;
                const std::uint64_t sectors = SaturatingAdd(found.sectors, found.row->trailingSectors);
                if (ListFind(*found.row, found.sectors, start, sectors, true)) resume = CappedEnd(start, sectors, total);
            }

            if (m_bSkipFoundVolume && resume > sector + 1)
                index = resume - position;
            else
                ++index;
        }
        if (stopped()) return gap ? kReadFault : 1;

        position += index;
        ReportProgress(position, total);
    }
    return gap ? kReadFault : 1;
}

}  // namespace vanterra
