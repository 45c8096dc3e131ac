/*
 * Builds the ordered end steps of a scan; both factories fill an outcome through Then, which
 * returns the outcome itself so that calls chain in running order.
 */
#include "engine/fs/ScanOutcome.h"

#include <utility>

namespace vanterra {

ScanOutcome ScanOutcome::CommonEnd(ScanResult result, bool recycleNames, BoxStyle style, std::u16string box,
                                   bool hideProgress) {
    ScanOutcome outcome;
    outcome.result = result;
    outcome.Then(EndStep::Kind::Placeholders);
    if (recycleNames) outcome.Then(EndStep::Kind::RecycleNames);
    outcome.Then(EndStep::Kind::EnableBack)
        .Then(EndStep::Kind::Box, std::move(box), style)
        .Then(EndStep::Kind::Status, u"Processing done...");
    if (hideProgress) outcome.Then(EndStep::Kind::HideProgress);
    return outcome;
}

ScanOutcome ScanOutcome::NothingRebuilt(std::u16string reason) {
    ScanOutcome outcome;
    outcome.result = ScanResult::Failed;
    outcome.reason = std::move(reason);
    // The reason is copied into the box and the status line, not moved, because outcome.reason
    // must still hold it.
    outcome.Then(EndStep::Kind::EnableBack)
        .Then(EndStep::Kind::Box, outcome.reason)
        .Then(EndStep::Kind::Status, outcome.reason)
        .Then(EndStep::Kind::HideProgress);
    return outcome;
}

ScanOutcome& ScanOutcome::Then(EndStep::Kind kind, std::u16string text, BoxStyle style) {
    // The braces follow EndStep's member order, style before text, unlike the parameters.
    steps.push_back(EndStep{kind, style, std::move(text)});
    return *this;
}

}  // namespace vanterra
