/*
 * Turns a finished candidate search into the lists, preselections and texts of the options page,
 * and reads the file-system limit from typed text. BuildOffer copies the row's fixed settings,
 * numbers the found offsets, then assembles the cluster values from boot sector, row and backup.
 * Boot values pass through Usable first, while the row's own values go in unchecked. Nothing is
 * kept between calls.
 */
#include "engine/scan/AdvancedOffer.h"

#include <bit>

#include "engine/base/NumberText.h"

namespace vanterra {
namespace {

constexpr std::int32_t kDefaultMaxFileSystems = 3;
constexpr std::int32_t kMostFileSystems = 256;
constexpr std::int64_t kMostSectorsPerCluster = 128;
constexpr std::int64_t kMostShift = 16;

// A boot sector's value is offered only when a rebuild can use it: a damaged one would give
// clusters no volume has.
bool Usable(BootValueOffer offer, std::int64_t value) {
    // Sectors per cluster must be a power of two from 1 to 128, so 8 passes while 0, 12 and 256 do
    // not; a shift may be 0 to 16. Ignored falls through to false, so such a row never offers a
    // boot value.
    switch (offer) {
    case BootValueOffer::SectorsPerCluster:
        return value >= 1 && value <= kMostSectorsPerCluster && std::has_single_bit(static_cast<std::uint64_t>(value));
    case BootValueOffer::Shift: return value >= 0 && value <= kMostShift;
    case BootValueOffer::Ignored: break;
    }
    return false;
}

std::vector<OfferItem> Items(std::u16string_view format, const std::vector<std::int64_t>& offsets) {
    std::vector<OfferItem> items;
    items.reserve(offsets.size());
    // The number in the text is the zero-based index, so the item's label, its place in the list
    // and its place in the offsets agree.
    for (std::size_t i = 0; i < offsets.size(); ++i)
        items.push_back({FormatText(format, {static_cast<std::int64_t>(i)}), offsets[i]});
    return items;
}

int FirstOf(std::size_t size) { return size > 0 ? 0 : -1; }

}  // namespace

AdvancedOffer BuildOffer(const CandidateResult& result, const AdvancedOfferRow& row) {
    AdvancedOffer offer;
    offer.candidateLabel = std::u16string(row.candidateLabel);
    offer.sectorsPerClusterLabelShown = row.sectorsPerClusterLabelShown;
    offer.heapShown = row.heapShown;
    offer.endSteps = row.endSteps;

    // A named empty vector lets the reference below bind to a lasting object when the search
    // returned no lists, without copying the offsets.
    static const std::vector<std::int64_t> none;
    const std::vector<std::int64_t>& candidates = !result.lists.empty() ? result.lists[0].offsets : none;
    offer.candidates = Items(row.candidateItem, candidates);
    offer.candidateSelection = FirstOf(offer.candidates.size());

    if (row.heapShown) {
        // The parser's own list, as the rebuild reads it: a position chosen here is a position
        // there.
        offer.heaps = Items(row.heapItem, result.lists.size() > 1 ? result.lists[1].offsets : none);
        offer.heapSelection = FirstOf(offer.heaps.size());
    }

    // Order matters, because the first entry is the one preselected: a usable boot value comes
    // before the row's values, then the backup's, then the additions. Duplicates stay: boot 8, row
    // values 1 and 2 and backup 8 give 8, 1, 2, 8.
    if (result.boot.valid && Usable(row.bootValue, result.boot.sectorsPerCluster))
        offer.sectorsPerCluster.push_back(result.boot.sectorsPerCluster);
    offer.sectorsPerCluster.insert(offer.sectorsPerCluster.end(), row.sectorsPerCluster.begin(),
                                   row.sectorsPerCluster.end());
    if (row.offersBackupValue && result.backupBoot.valid && Usable(row.bootValue, result.backupBoot.sectorsPerCluster))
        offer.sectorsPerCluster.push_back(result.backupBoot.sectorsPerCluster);
    offer.sectorsPerCluster.insert(offer.sectorsPerCluster.end(), row.additions.begin(), row.additions.end());
    offer.sectorsPerClusterSelection = FirstOf(offer.sectorsPerCluster.size());

    // The heap count passed to the format is 0 when the row shows no heaps, even if the search
    // returned a second list.
    if (candidates.empty() && !row.emptyBox.empty())
        offer.box = std::u16string(row.emptyBox);
    else
        offer.box = FormatText(row.box, {static_cast<std::int64_t>(candidates.size()),
                                     static_cast<std::int64_t>(offer.heaps.size())});
    if (!(row.statusOnlyWithCandidates && candidates.empty())) offer.status = std::u16string(row.status);
    return offer;
}

std::int32_t MaxFileSystemsFromText(std::u16string_view text) {
    // The parser saturates, so a number too long for 64 bits still counts as a large one.
    const std::int64_t value = ParseLeadingInteger(text);
    if (value < 1) return kDefaultMaxFileSystems;
    // The bound is applied before narrowing to 32 bits, so a saturated value gives 256 rather than
    // a wrapped number.
    return value > kMostFileSystems ? kMostFileSystems : static_cast<std::int32_t>(value);
}

}  // namespace vanterra
