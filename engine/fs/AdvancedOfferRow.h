#pragma once
// What the advanced-options page offers for a file system after its candidate search, as data:
// the labels and lists it shows, how items are named, the sectors-per-cluster choices, the box
// and status texts and the order of its end steps. A parser the page serves names one row in
// its traits; BuildOffer (engine/scan) turns a row and a search's result into the page's lists.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace vanterra {

// The page's steps once the search has ended, in the order a row gives them.
enum class AdvancedEndStep {
    EnableBackNext,
    Box,           // the count box
    HideProgress,  // the progress bar and the Pause, Resume and Stop buttons
    Status,
};

// How the boot sector's own cluster size comes first in the sectors-per-cluster list.
enum class BootValueOffer {
    Ignored,
    SectorsPerCluster,  // offered when it is a power of two from 1 to 128
    Shift,              // offered when it is a shift from 0 to 16
};

struct AdvancedOfferRow {
    // Label 1062; empty keeps the template's "TFS :".
    std::u16string_view candidateLabel;
    bool sectorsPerClusterLabelShown = true;
    // The heap label and list, which shows the search's second list as the parser made it.
    bool heapShown = false;
    // Item texts; "%d" takes the item's position.
    std::u16string_view candidateItem;
    std::u16string_view heapItem;
    // The sectors-per-cluster list after the boot value, then the additions after the backup
    // boot sector's value (where one is offered).
    std::span<const std::int64_t> sectorsPerCluster;
    std::span<const std::int64_t> additions;
    BootValueOffer bootValue = BootValueOffer::Ignored;
    bool offersBackupValue = false;
    // The count box: the first "%d" takes the number of candidates, the second that of heap
    // offsets. `emptyBox`, when not empty, is shown instead when no candidate was found.
    std::u16string_view box;
    std::u16string_view emptyBox;
    std::u16string_view status;
    bool statusOnlyWithCandidates = false;
    std::array<AdvancedEndStep, 4> endSteps{};
    // Shown when the program has no disk reader (empty: nothing is shown).
    std::u16string_view noReaderNotice;
};

}  // namespace vanterra
