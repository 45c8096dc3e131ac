#pragma once
// NTFS's rows for the name search, the recycle-bin pass and the advanced-options page.

#include <cstdint>

#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {

// The folder path loses its trailing blanks before every entry, "." is never entered, and the
// MFT's own record is no name to find at the top.
inline constexpr SearchRule kNtfsSearchRule{SearchRule::PathTrim::BeforeEachEntry, false, false, true, false,
                                            false};
inline constexpr RecycleRule kNtfsRecycleRule{true, RecycleRule::Compare::Exact};

inline constexpr std::int64_t kNtfsSectorsPerCluster[] = {8, 4, 2, 16, 32, 64};

// The MFT copies; the boot sector's cluster size is not offered (a copy is looked for because
// the boot sector is not trusted).
inline constexpr AdvancedOfferRow kNtfsAdvancedRow{
    u"",
    true,
    false,
    u"MFT_ENTRY:%d",
    u"",
    kNtfsSectorsPerCluster,
    {},
    BootValueOffer::Ignored,
    false,
    u"Number of MFT-ENTRY found = %d . Please select the choice from combo box and click Parse button to proceed.",
    u"",
    u"Parsing done.Click next to continue.",
    false,
    {AdvancedEndStep::EnableBackNext, AdvancedEndStep::Box, AdvancedEndStep::HideProgress, AdvancedEndStep::Status},
    u"Please Restart the program to rebegin necessary initialisation...",
};

}  // namespace vanterra
