// Names packed into shared blocks: every name reads back as stored, whatever its length and
// wherever it falls against the ends of the blocks.
#include "engine/fs/PackedNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanterra {
namespace {

TEST(PackedNames, EveryNameReadsBackAsStored) {
    PackedNames names;
    std::vector<std::pair<PackedNames::Position, std::u16string>> stored;
    const auto add = [&](std::u16string name) {
        const PackedNames::Position at = names.Add(name);
        ASSERT_NE(at, PackedNames::kNone);
        stored.emplace_back(at, std::move(name));
    };
    add(u"");
    add(u"f\u00e9.txt");
    // Lengths around the one-unit length's end, and names that fill a block to its last unit
    // or do not fit its rest.
    add(std::u16string(0x7FFF, u'a'));
    add(std::u16string(0x8000, u'b'));
    for (int i = 0; i < 40; ++i) add(std::u16string(30000 + i, static_cast<char16_t>(u'c' + i % 20)));
    // Longer than a block: a block of its own, and the names after it in a block of theirs.
    add(std::u16string((1 << 20) + 5, u'x'));
    add(u"after");
    add(std::u16string(3 << 20, u'y'));
    add(u"last");
    for (const auto& [at, name] : stored) EXPECT_EQ(names.Get(at), name);
    EXPECT_EQ(names.Get(PackedNames::kNone), u"");
    names.Clear();
    EXPECT_EQ(names.Get(stored.back().first), u"");
}

}  // namespace
}  // namespace vanterra
