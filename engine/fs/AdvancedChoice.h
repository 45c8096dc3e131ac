#pragma once
// The two halves of Advanced mode as every parser meets them: the search for candidates (MFT
// copies, FAT copies, exFAT heap positions), and the choice the user made among them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vanterra {

// One labelled list of candidate offsets, in the order the search found them; the user's choice
// names a position in it.
struct CandidateList {
    std::u16string label;
    std::vector<std::int64_t> offsets;
};

// What the boot sector (or its backup) says of the cluster geometry.
struct BootGeometry {
    bool valid = false;
    std::int64_t sectorsPerCluster = 0;  // or, where the file system stores one, the shift
};

struct CandidateResult {
    std::vector<CandidateList> lists;
    BootGeometry boot;
    BootGeometry backupBoot;
    bool stopped = false;
};

struct AdvancedChoice {
    std::int64_t candidate = -1;         // position in the first candidate list; -1: none
    // The item chosen, which means its own value (for exFAT the shift, 0 included); none: the
    // volume's own, as its boot sector (or the backup) says.
    std::optional<std::int64_t> sectorsPerCluster;
    std::int64_t heap = -1;              // position in the heap list; -1: none
    bool driveFormatted = false;
};

}  // namespace vanterra
