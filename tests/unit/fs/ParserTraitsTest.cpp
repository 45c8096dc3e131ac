// A row of traits is complete only when every field is set: a field left to its default is
// caught, whichever it is.

#include <gtest/gtest.h>

#include <functional>

#include "engine/fs/ParserTraits.h"

namespace vanterra {
namespace {

TEST(ParserTraits, EveryFieldLeftUnsetMakesARowIncomplete) {
    const std::function<void(ParserTraits&)> unset[] = {
        [](ParserTraits& t) { t.selectedStatus.reset(); },
        [](ParserTraits& t) { t.expansionList = ExpansionList::Unset; },
        [](ParserTraits& t) { t.childCheck = ChildCheck::Unset; },
        [](ParserTraits& t) { t.dumpedBox = DumpedBox::Unset; },
        [](ParserTraits& t) { t.modeRuns[0] = ModeRun::Unset; },
        [](ParserTraits& t) { t.modeRuns[2] = ModeRun::Unset; },
        [](ParserTraits& t) { t.search.reset(); },
        [](ParserTraits& t) { t.recycle.reset(); },
        [](ParserTraits& t) { t.advanced.reset(); },
        [](ParserTraits& t) { t.saveSizeText = SaveSizeText::Unset; },
        [](ParserTraits& t) { t.saveCount = SaveCount::Unset; },
    };
    EXPECT_TRUE(kPlainTraits.Complete());
    EXPECT_FALSE(ParserTraits{}.Complete());
    for (std::size_t i = 0; i < std::size(unset); ++i) {
        ParserTraits t = kPlainTraits;
        unset[i](t);
        EXPECT_FALSE(t.Complete()) << "field " << i;
    }
}

}  // namespace
}  // namespace vanterra
