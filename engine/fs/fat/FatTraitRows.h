#pragma once
// FAT16's and FAT32's rows for the name search, the recycle-bin pass and the advanced-options
// page. Their parser's Traits() returns them.

#include <cstdint>

#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {

inline constexpr SearchRule kFatSearchRule{SearchRule::PathTrim::BeforeFolderName, true, true, false, false, false};

// Windows keeps no recycle bin on FAT16 volumes.
inline constexpr RecycleRule kFat16RecycleRule{false, RecycleRule::Compare::Exact};
// Short names come padded with blanks.
inline constexpr RecycleRule kFat32RecycleRule{true, RecycleRule::Compare::TrailingBlanksIgnored};

inline constexpr std::int64_t kFat16SectorsPerCluster[] = {4, 8, 16, 2, 32, 64, 128};
inline constexpr std::int64_t kFat32SectorsPerCluster[] = {2, 4, 16, 32, 64, 8};
// Cluster sizes the lists above leave out, so that every volume mkfs.fat makes can be rebuilt.
inline constexpr std::int64_t kFat16SectorsPerClusterAdded[] = {1};
inline constexpr std::int64_t kFat32SectorsPerClusterAdded[] = {1, 128};

inline constexpr AdvancedOfferRow kFat16AdvancedRow{
    u"Total fat16 Entries Found:",
    true,
    false,
    u"FAT_ENTRY:%d",
    u"",
    kFat16SectorsPerCluster,
    kFat16SectorsPerClusterAdded,
    BootValueOffer::SectorsPerCluster,
    false,
    u"Number of FAT-ENTRY found = %d . Please select the choice from combo box and click Parse button to proceed.",
    u"",
    u"Parsing done.Click Next to continue.",
    false,
    {AdvancedEndStep::EnableBackNext, AdvancedEndStep::Box, AdvancedEndStep::HideProgress, AdvancedEndStep::Status},
    u"",
};

inline constexpr AdvancedOfferRow kFat32AdvancedRow{
    u"",
    true,
    false,
    u"FAT32_ENTRY:%d",
    u"",
    kFat32SectorsPerCluster,
    kFat32SectorsPerClusterAdded,
    BootValueOffer::SectorsPerCluster,
    false,
    u"Number of FAT32-ENTRY found = %d . Please select the choice from combo box and click Parse button to "
    u"proceed.",
    u"NO FAT  FAT32-ENTRY found ..",
    u"Parsing done.Click Next to continue.",
    true,
    {AdvancedEndStep::Box, AdvancedEndStep::Status, AdvancedEndStep::EnableBackNext, AdvancedEndStep::HideProgress},
    u"",
};

}  // namespace vanterra
