#pragma once
// One directory entry of a FAT16 or FAT32 volume as the slot decoder gives it, the fields of it
// the parser's entry table keeps beside the name and links, and one slot of a long name.

#include <cstdint>
#include <string>

namespace vanterra {

// What a slot says besides its name and deleted mark, as the table keeps it.
struct FatFields {
    std::uint8_t attributes = 0;
    std::uint8_t createTenths = 0;
    std::uint16_t createTime = 0;
    std::uint16_t createDate = 0;
    std::uint16_t accessDate = 0;
    std::uint16_t clusterHigh = 0;
    std::uint16_t writeTime = 0;
    std::uint16_t writeDate = 0;
    std::uint16_t clusterLow = 0;
    std::uint32_t size = 0;

    std::uint32_t FirstCluster() const { return std::uint32_t{clusterHigh} << 16 | clusterLow; }
};

struct FatEntry : FatFields {
    std::uint8_t deleted = 0;
    std::u16string name;
    std::uint32_t parent = 0;
    std::uint32_t index = 0;
    // "DUMMY ENTRY" and "ORPHAN ENTRY": no slot behind them, so no times and never deleted.
    bool pseudo = false;

    // The one folder test of the tree, the list, the save, the count and the search.
    bool IsFolder() const { return IsFolderAttribute(attributes); }
    static bool IsFolderAttribute(std::uint8_t attributes) {
        return (attributes & 0x10) != 0 && attributes != 0x0F && (attributes & 0x08) == 0;
    }
};

// The 13 characters of one long-name slot and a terminating zero.
struct LfnSlot {
    char16_t units[14] = {};
};

}  // namespace vanterra
