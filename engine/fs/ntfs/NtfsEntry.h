#pragma once
// The NTFS parser's records: one entry per MFT record, the times and letters of the file
// list, and the summary of a record's unnamed $DATA.

#include <cstdint>
#include <string>

#include "engine/base/FileTime.h"

namespace vanterra {

// "No entry" for a parent a record names; record 0 ($MFT) is a real entry.
constexpr std::int64_t kNoEntry = -1;

// What the parser's entry table keeps of an entry beside its name, links and flags: a summary
// kept at parse time, so that row and size texts need no second read.
struct NtfsFields {
    std::int64_t recordOffset = -1;    // byte offset of the record in the volume; -1 when it has none
    std::int64_t recordNumber = -1;    // the record's own number from its header, when it has one
    std::int64_t dataSize = 0;         // real size of the unnamed $DATA (its VCN-0 extent)
    FileTime creation = 0;
    FileTime modification = 0;
    FileTime access = 0;
    std::uint16_t flags = 0;           // record header flags; bit 0 clear: deleted
    std::uint16_t letterBits = 0;      // low 16 bits of the $FILE_NAME flags
};

// One MFT record as its attributes give it, before the table takes it.
struct NtfsEntry : NtfsFields {
    char signature[4] = {0, 0, 0, 0};  // the record's first four bytes; "FILE" for a used record
    std::u16string name;               // empty until a $FILE_NAME names the entry
    std::int64_t parent = kNoEntry;
    char kind = 0;                     // 'D' for a folder
    bool orphan = false;
    bool named = false;
    bool hasAttributeList = false;
    bool extension = false;            // an extension record of another file
    bool pseudo = false;               // "ORPHAN_ENTRY": no record behind it

    bool IsFolder() const { return kind == 'D'; }
    bool IsDeleted() const { return (flags & 1) == 0; }
};

struct NtfsTimes {
    FileTime creation = 0;
    FileTime modification = 0;
    FileTime access = 0;
    std::u16string letters;
};

struct NtfsDataInfo {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint16_t compressionUnitExponent = 0;
    std::int64_t firstVcn = 0;
    std::int64_t lastVcn = 0;
    char kind = 0;                      // 'R' resident, 'N' non-resident, 0 none
    const char16_t* storage = nullptr;  // "Compressed", "Encrypted", "Normal" or none
    std::int64_t allocatedSize = 0;
    std::int64_t realSize = 0;
};

}  // namespace vanterra
