#pragma once
// exFAT's rows for the name search, the recycle-bin pass and the advanced-options page. Its
// parser's Traits() returns them.

#include <cstdint>

#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {

inline constexpr SearchRule kExFatSearchRule{SearchRule::PathTrim::BeforeFolderName, true, true, false, true, false};
inline constexpr RecycleRule kExFatRecycleRule{true, RecycleRule::Compare::TrailingBlanksIgnored};

// The list holds sectors-per-cluster shifts: 8 to 11 are 128 KiB to 1 MiB clusters, the sizes
// large volumes get; the rest of 0 to 16 follow so that small volumes can be rebuilt too.
inline constexpr std::int64_t kExFatShifts[] = {8, 9, 10, 11};
inline constexpr std::int64_t kExFatShiftsAdded[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16};

// The parser puts the boot sector's heap offset in the heap list's first place (or alone, when the
// search found none) whenever the boot sector is accepted; heap position 0 of a choice means it.
inline constexpr AdvancedOfferRow kExFatAdvancedRow{
    u"Total fat64 Entries Found:",
    false,
    true,
    u"FAT64_ENTRY:%d",
    u"HEAP_OFFSET_ENTRY:%d",
    kExFatShifts,
    kExFatShiftsAdded,
    BootValueOffer::Shift,
    true,
    u"Number of FAT64-ENTRY found = %d and Number of HeapOffset-ENTRY found =  %d  . Please select the choice "
    u"from ( Entry and Heap ) Combobox and click Parse button to proceed.",
    u"",
    u"Parsing done.Click Next to continue.",
    false,
    {AdvancedEndStep::Box, AdvancedEndStep::EnableBackNext, AdvancedEndStep::HideProgress, AdvancedEndStep::Status},
    u"",
};

}  // namespace vanterra
