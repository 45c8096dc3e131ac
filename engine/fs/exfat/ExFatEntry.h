#pragma once
// One exFAT entry set (a File entry with its Stream Extension and File Name entries) as the
// decoders give it, and the fields of it the parser's entry table keeps beside the name and
// links, for the standard scan and the rebuild alike.

#include <cstdint>
#include <string>

namespace vanterra {

struct ExFatFields {
    std::uint64_t validDataLength = 0;
    std::uint64_t dataLength = 0;
    std::uint32_t firstCluster = 0;
    std::uint32_t created = 0;
    std::uint32_t modified = 0;
    std::uint32_t accessed = 0;
    std::uint16_t attributes = 0;
    std::uint8_t type = 0x85;  // 0x85, or 0x05 for a deleted set
    std::uint8_t created10ms = 0;
    std::uint8_t modified10ms = 0;
    std::uint8_t createdUtcOffset = 0;
    std::uint8_t modifiedUtcOffset = 0;
    std::uint8_t accessedUtcOffset = 0;
    std::uint8_t streamType = 0;
    std::uint8_t streamFlags = 0;
    std::uint8_t nameLength = 0;

    bool IsFolder() const { return (attributes & 0x10) != 0; }
    // The pseudo folders are File entries (0x85): never a deleted set.
    bool IsDeletedSet() const { return type == 0x05; }
    // Bit 1 of GeneralSecondaryFlags: the data is contiguous and the FAT holds no chain for it.
    bool NoFatChain() const { return (streamFlags & 0x02) != 0; }
};

struct ExFatEntry : ExFatFields {
    std::u16string name;
    std::uint32_t parent = 0;
    std::uint32_t index = 0;
    // "DUMMY ENTRY" and "ORPHAN ENTRY": neither shown red nor written.
    bool pseudo = false;
};

// The 15 characters of one File Name entry and a terminating zero.
struct ExFatNameSlot {
    char16_t units[16] = {};
};

}  // namespace vanterra
