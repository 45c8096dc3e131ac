// The name arena every parser keeps its entries' names in: every name reads back as stored,
// whatever its length and wherever it falls against the ends of the blocks; the empty name and
// the positions of no name read as empty; a rename stores beside the old name, which stays; a
// cleared arena has no names.
#include "engine/fs/NameArena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanterra {
namespace {

constexpr std::size_t kBlockUnits = std::size_t{1} << 20;

TEST(NameArena, EveryNameReadsBackAsStored) {
    NameArena names;
    std::vector<std::pair<NameArena::Position, std::u16string>> stored;
    const auto add = [&](std::u16string name) {
        const NameArena::Position at = names.Add(name);
        ASSERT_NE(at, NameArena::kNone) << name.size();
        stored.emplace_back(at, std::move(name));
    };
    add(u"f\u00e9.txt");
    // Lengths around the one-unit length's end, and names that do not fit a block's rest.
    add(std::u16string(0x7FFF, u'a'));
    add(std::u16string(0x8000, u'b'));
    for (int i = 0; i < 40; ++i) add(std::u16string(30000 + i, static_cast<char16_t>(u'c' + i % 20)));
    // Longer than a block: a block of its own, and the names after it in a block of theirs.
    add(std::u16string(kBlockUnits + 5, u'x'));
    add(u"after");
    add(std::u16string(3 * kBlockUnits, u'y'));
    // Names that fill a fresh block to its last unit (each takes its length and one unit more),
    // then one that starts the next block.
    const std::size_t filled = stored.size();
    for (int i = 0; i < 32; ++i) add(std::u16string(0x7FFF, static_cast<char16_t>(u'A' + i)));
    add(u"next");
    EXPECT_EQ(stored[filled].first % kBlockUnits, 0u);
    EXPECT_EQ(stored.back().first % kBlockUnits, 0u);
    for (const auto& [at, name] : stored) EXPECT_EQ(names.Get(at), name) << name.size();
}

TEST(NameArena, EmptyNamesAndRenames) {
    NameArena names;
    EXPECT_EQ(names.Add(u""), NameArena::kNone);
    EXPECT_EQ(names.Get(NameArena::kNone), u"");
    const NameArena::Position old = names.Add(u"$R0A1B2C.txt");
    // A rename is a new name; the old one stays where it was, whoever else holds it.
    const NameArena::Position renamed = names.Add(u"report.txt");
    EXPECT_NE(renamed, old);
    EXPECT_EQ(names.Get(old), u"$R0A1B2C.txt");
    EXPECT_EQ(names.Get(renamed), u"report.txt");
    names.Clear();
    EXPECT_EQ(names.Get(old), u"");
    EXPECT_EQ(names.Get(renamed), u"");
    EXPECT_EQ(names.Get(names.Add(u"again")), u"again");
}

}  // namespace
}  // namespace vanterra
