#pragma once
// exFAT's rows: its traits and the advanced-options page's. Its parser's Traits() returns the
// first.

#include <cstdint>

#include "engine/fs/AdvancedOfferRow.h"
#include "engine/fs/ParserTraits.h"

namespace vanterra {

// The list holds sectors-per-cluster shifts: 8 to 11 are 128 KiB to 1 MiB clusters, the sizes
// large volumes get; the rest of 0 to 16 follow so that small volumes can be rebuilt too.
inline constexpr std::int64_t kExFatShifts[] = {8, 9, 10, 11};
inline constexpr std::int64_t kExFatShiftsAdded[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16};

// The parser puts the boot sector's heap offset in the heap list's first place (or alone, when the
// search found none) whenever the boot sector is accepted; heap position 0 of a choice means it.
inline constexpr AdvancedOfferRow kExFatAdvancedRow{
    .candidateLabel = u"Total fat64 Entries Found:",
    .sectorsPerClusterLabelShown = false,
    .heapShown = true,
    .candidateItem = u"FAT64_ENTRY:%d",
    .heapItem = u"HEAP_OFFSET_ENTRY:%d",
    .sectorsPerCluster = kExFatShifts,
    .additions = kExFatShiftsAdded,
    .bootValue = BootValueOffer::Shift,
    .offersBackupValue = true,
    .box = u"Number of FAT64-ENTRY found = %d and Number of HeapOffset-ENTRY found =  %d  . Please select the "
           u"choice from ( Entry and Heap ) Combobox and click Parse button to proceed.",
    .emptyBox = u"",
    .status = u"Parsing done.Click Next to continue.",
    .statusOnlyWithCandidates = false,
    .endSteps = {AdvancedEndStep::Box, AdvancedEndStep::EnableBackNext, AdvancedEndStep::HideProgress,
                 AdvancedEndStep::Status},
    .noReaderNotice = u"",
};

inline constexpr ParserTraits kExFatTraits{
    .selectedStatus = kPlainTraits.selectedStatus,
    .expansionList = ExpansionList::ClearWhenChildren,
    .childCheck = ChildCheck::Clear,
    .dumpedBox = kPlainTraits.dumpedBox,
    .modeRuns = {ModeRun::Standard, ModeRun::Rebuild, ModeRun::None},
    .search = SearchRule{.trimTestedName = true},
    .recycle = RecycleRule{.runs = true, .compare = RecycleRule::Compare::TrailingBlanksIgnored},
    .advanced = &kExFatAdvancedRow,
    .saveSizeText = SaveSizeText::Kilobytes,
    .saveCount = kPlainTraits.saveCount,
};
static_assert(kExFatTraits.Complete());

}  // namespace vanterra
