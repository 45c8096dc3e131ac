#pragma once
// Which file system a volume holds, as the disk layer tells it: one row per file system with
// the MBR partition types that hold it, the test of its boot sector (or volume header), the
// name the volume list shows, the texts the finder shows on a find, and its item in the
// volume-list page's "Treat file system as:" list. The partition-table read, the boot-sector
// scan and that list are all built from these rows, so a new file system is one row here
// beside its row in the parser registry (engine/fs/ParserRegistry), which finds the parser by
// the row's name. Nothing here names a parser; a test holds the two tables to each other.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "engine/base/ByteView.h"

namespace vanterra {

// The name of a volume whose partition type no row claims; the volume-list page refuses to
// scan it.
inline constexpr std::u16string_view kUnknownFileSystemName = u"Unknown";

// One MBR partition type by which the table read names a volume.
struct PartitionTypeRow {
    std::uint8_t type = 0;
    // The status texts on such an entry in the primary walk and in the chain of logical
    // partitions; empty: none. A "%d" is the count of the row's volumes so far.
    std::u16string_view primaryStatus{};
    std::u16string_view logicalStatus{};
    // The type holds the file system only in a primary entry (a logical one is unknown).
    bool primaryOnly = false;
    // The type holds the file system only when the row's boot test passes on the volume (the
    // type that exFAT shares with NTFS).
    bool needsBootTest = false;
};

// How a GPT entry whose volume passes a row's boot test is listed.
enum class GptListing {
    // As the boot-sector scan lists a find (status, size by the boot sector, nothing when too
    // small), with the entry's exact length.
    AsFound,
    // As an entry of no known file system (no status, the entry's size without unit), only
    // named by the row.
    ByEntry,
};

struct RecognitionRow {
    // The file-system name the volume list shows and every later stage carries; the parser
    // registry and the recovery-mode page find the file system by it, case ignored.
    std::u16string_view name{};
    // The registry has a parser for the name. False for a file system that is listed but not
    // read: the scan page says its volumes are not a valid drive.
    bool parsed = true;
    std::span<const PartitionTypeRow> partitionTypes{};

    // When `sector` holds the file system's boot structure: the volume's size in 512-byte
    // sectors as the structure states it. Only the first 512 bytes are looked at. Null for a
    // file system known by its partition type only.
    std::optional<std::uint64_t> (*bootTest)(ByteView sector) = nullptr;
    // The sector of the volume that holds the tested structure.
    std::uint64_t headerSector = 0;
    // Sectors the volume holds after those its structure counts.
    std::uint64_t trailingSectors = 0;
    // The largest volume a find lists, in megabytes (at least 1 MB is always needed).
    std::uint64_t maxMegabytes = std::numeric_limits<std::uint64_t>::max();
    // The status text of a find ("%d": the count of the row's finds so far), shown when the find
    // is listed, or on every find when `statusWhenUnlisted`.
    std::u16string_view foundStatus{};
    bool statusWhenUnlisted = false;
    // The size text of a find, one of VolumeInfo's formats.
    std::u16string_view foundSizeText{};
    GptListing gptListing = GptListing::AsFound;

    // The "Treat file system as:" item and the name it gives a custom volume; empty: not offered.
    std::u16string_view treatAsItem{};
    std::u16string_view treatAsName{};
};

// The rows in the order they are tried, both by partition type and by boot test.
std::span<const RecognitionRow> RecognitionRows();

struct BootSectorClass {
    // The first row whose boot test passed; null for none.
    const RecognitionRow* row = nullptr;
    // The size the structure states, in 512-byte sectors (0 when no row passed).
    std::uint64_t sectors = 0;

    std::uint64_t Megabytes() const { return sectors / 2048; }
};

// What a 512-byte sector is the boot structure of, by every row's test in order (a structure
// that lies deeper in its volume makes the volume start the row's headerSector sectors before
// the sector). Only the first 512 bytes of `sector` are looked at; a shorter view is read as if
// padded with zeros.
BootSectorClass ClassifyBootSector(ByteView sector);

}  // namespace vanterra
