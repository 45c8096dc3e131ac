#include "engine/disk/Partition.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BootSectorClassifier.h"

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
constexpr std::uint64_t kMaxHfsPlusMegabytes = 20971519;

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

BootSectorClass ClassifySectorAt(const readWriteInterface& disk, std::int64_t sector) {
    std::uint8_t bytes[kSectorSize];
    if (sector < 0 || !ReadSectors(disk, static_cast<std::uint64_t>(sector), bytes, sizeof bytes)) return {};
    return ClassifyBootSector(ByteView(bytes, sizeof bytes));
}

bool IsExFatAt(const readWriteInterface& disk, std::int64_t sector) {
    return ClassifySectorAt(disk, sector).kind == BootSectorKind::ExFat;
}

bool IsHfsPlusAt(const readWriteInterface& disk, std::int64_t sector) {
    return sector >= 0 && sector <= std::numeric_limits<std::int64_t>::max() - 2 &&
           ClassifySectorAt(disk, sector + 2).kind == BootSectorKind::HfsPlus;
}

std::uint64_t CappedEnd(std::uint64_t start, std::uint64_t sectors, std::uint64_t limit) {
    return start >= limit || sectors >= limit - start ? limit : start + sectors;
}

// The table read and the scan announce and name the FAT family alike.
struct FatTexts {
    const char16_t* status;
    const char16_t* name;
};

FatTexts FatTextsOf(BootSectorKind kind) {
    if (kind == BootSectorKind::Fat32) return {u"found FAT 32...", u"FAT32"};
    if (kind == BootSectorKind::Fat16) return {u"found FAT 16...", u"FAT16"};
    return {u"found FAT 64...", u"FAT64"};
}

std::int64_t Signed(std::uint64_t value) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

bool Partition::IsExFatVolume(const readWriteInterface& reader, std::int64_t sector) {
    return IsExFatAt(*DiskView(reader), sector);
}

bool Partition::IsHfsPlusVolume(const readWriteInterface& reader, std::int64_t sector) {
    return IsHfsPlusAt(*DiskView(reader), sector);
}

void Partition::Status(std::u16string_view text) {
    if (m_pStatusWnd) m_pStatusWnd->SetStatus(text);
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
    m_nNtfsCount = 0;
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
        const std::int64_t megabytes = static_cast<std::int64_t>(found.Megabytes());
        // The entry's range is the volume's exact extent, whatever its boot sector counts.
        const std::uint64_t sectors = last - first + 1;

        switch (found.kind) {
        case BootSectorKind::Ntfs:
            if (megabytes > 0) {
                Status(FormatText(u"found NTFS %d...", {++m_nNtfsCount}));
                Append(VolumeInfo(u"NTFS", m_nVolumeNumber++, VolumeInfo::kSizeTextLogical, megabytes, start, sectors),
                       false);
            }
            break;
        case BootSectorKind::Fat32:
        case BootSectorKind::Fat16:
        case BootSectorKind::ExFat: {
            const FatTexts texts = FatTextsOf(found.kind);
            Status(texts.status);
            if (megabytes > 0)
                Append(VolumeInfo(texts.name, m_nVolumeNumber++, VolumeInfo::kSizeTextFound, megabytes, start, sectors),
                       false);
            break;
        }
        default: {
            // The end sector is inclusive.
            const std::int64_t size = static_cast<std::int64_t>(sectors / 2048);
            Append(VolumeInfo(IsHfsPlusAt(disk, start) ? u"HFS+" : name, m_nVolumeNumber++,
                              VolumeInfo::kSizeTextBare, size, start, sectors),
                   false);
            continue;
        }
        }
        if (m_bStop.load()) break;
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
    std::u16string name;
    std::u16string status;
    switch (type) {
    case 0x01:
        name = u"FAT12";
        break;
    case 0x04:
    case 0x06:
    case 0x0E:
        name = u"FAT16";
        status = u"found FAT 16...";
        break;
    case 0x07:
        if (IsExFatAt(disk, first)) {
            name = u"FAT64";
            status = u"found FAT64...";
        } else {
            name = u"NTFS";
            status = logical ? std::u16string(u"found NTFS...") : FormatText(u"found NTFS %d...", {++m_nNtfsCount});
        }
        break;
    case 0x0B:
    case 0x0C:
        name = u"FAT32";
        status = u"found FAT 32...";
        break;
    case 0x42:
        name = logical ? u"Unknown" : u"NTFS";
        status = logical ? u"found UNKNOWN..." : u"NTFS...";
        break;
    case 0x83:
        name = u"extX";
        status = logical ? u"found extx..." : u"found ext2...";
        break;
    default:
        name = u"Unknown";
        status = u"found UNKNOWN...";
        break;
    }
    if (!status.empty()) Status(status);
    Append(VolumeInfo(std::move(name), m_nVolumeNumber++,
                      logical ? VolumeInfo::kSizeTextLogical : VolumeInfo::kSizeTextPrimary,
                      static_cast<std::int64_t>(sectors / 2048), first, sectors),
           false);
}

// ---- boot-sector scan -------------------------------------------------------------------------

int Partition::ScanBootSectors(const readWriteInterface& reader, std::uint64_t totalSectors) {
    m_nVolumeNumber = 0;
    m_nNtfsCount = 0;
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
        if (m_pJob && !m_pJob->Continue()) m_bStop = true;
        if (!m_bStop.load()) return false;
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
            const std::int64_t megabytes = static_cast<std::int64_t>(found.Megabytes());
            // Where the next test starts when the found volume is skipped: the first sector after it.
            std::uint64_t resume = 0;

            switch (found.kind) {
            case BootSectorKind::Fat32:
            case BootSectorKind::Fat16:
            case BootSectorKind::ExFat: {
                const FatTexts texts = FatTextsOf(found.kind);
                Status(texts.status);
                if (megabytes >= 1) {
                    Append(VolumeInfo(texts.name, m_nVolumeNumber++, VolumeInfo::kSizeTextFound, megabytes,
                                      Signed(sector), found.sectors),
                           true);
                    resume = CappedEnd(sector, found.sectors, total);
                }
                break;
            }
            case BootSectorKind::Ntfs:
                if (megabytes > 0) {
                    Status(FormatText(u"found NTFS %d...", {++m_nNtfsCount}));
                    // The volume also holds the backup boot sector after the counted ones.
                    const std::uint64_t sectors =
                        found.sectors < std::numeric_limits<std::uint64_t>::max() ? found.sectors + 1 : found.sectors;
                    Append(VolumeInfo(u"NTFS", m_nVolumeNumber++, VolumeInfo::kSizeTextLogical, megabytes,
                                      Signed(sector), sectors),
                           true);
                    // The backup boot sector follows the counted sectors.
                    resume = CappedEnd(sector, found.sectors, total - 1) + 1;
                }
                break;
            case BootSectorKind::HfsPlus:
                // The header lies two sectors into its volume; a header in sector 0 or 1 belongs
                // to no volume on this disk.
                if (sector >= 2 && megabytes >= 1 && static_cast<std::uint64_t>(megabytes) <= kMaxHfsPlusMegabytes) {
                    Status(u"found HFS+...");
                    Append(VolumeInfo(u"HFS+", m_nVolumeNumber++, VolumeInfo::kSizeTextFound, megabytes,
                                      Signed(sector - 2), found.sectors),
                           true);
                    resume = CappedEnd(sector - 2, found.sectors, total);
                }
                break;
            case BootSectorKind::None:
                break;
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
