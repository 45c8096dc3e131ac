#pragma once
// What the advanced-options page shows once a candidate search has ended, built from the
// search's result and the parser's advanced row alone, so the page and engine-probe offer the
// same lists for every file system without knowing which one it is.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/AdvancedChoice.h"
#include "engine/fs/AdvancedOfferRow.h"

namespace vanterra {

struct OfferItem {
    std::u16string text;
    std::int64_t offset = 0;

    friend bool operator==(const OfferItem&, const OfferItem&) = default;
};

struct AdvancedOffer {
    std::u16string candidateLabel;  // empty: the template's label stays
    bool sectorsPerClusterLabelShown = false;
    bool heapShown = false;
    // Each list with its selection (-1: none).
    std::vector<OfferItem> candidates;
    int candidateSelection = -1;
    std::vector<std::int64_t> sectorsPerCluster;
    int sectorsPerClusterSelection = -1;
    std::vector<OfferItem> heaps;
    int heapSelection = -1;
    std::u16string box;
    std::optional<std::u16string> status;  // none: the status line keeps its text
    std::array<AdvancedEndStep, 4> endSteps{};
};

// The first list of `result` holds the candidates, the second (where the row shows one) the
// heap offsets.
AdvancedOffer BuildOffer(const CandidateResult& result, const AdvancedOfferRow& row);

// The most candidates a search collects, from the recovery-mode page's count text: 3 when it
// holds no number or one below 1, at most 256.
std::int32_t MaxFileSystemsFromText(std::u16string_view text);

}  // namespace vanterra
