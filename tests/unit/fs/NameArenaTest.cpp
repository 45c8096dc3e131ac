// The name arena every parser keeps its entries' names in: every name reads back as stored,
// whatever its length and wherever it falls against the ends of the blocks; the empty name
// stores nothing; a rename stores beside the old name, which stays; a cleared arena has no
// names.
#include "engine/fs/NameArena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vanterra {
namespace {

constexpr std::size_t kBlockUnits = std::size_t{1} << 20;

std::size_t StartOf(const NameArena::Ref& name) { return (std::size_t{name.startHigh} << 16) | name.startLow; }

TEST(NameArena, EveryNameReadsBackAsStored) {
    NameArena names;
    std::vector<std::pair<NameArena::Ref, std::u16string>> stored;
    const auto add = [&](std::u16string name) {
        const NameArena::Ref at = names.Add(name);
        ASSERT_NE(at.length, 0) << name.size();
        stored.emplace_back(at, std::move(name));
    };
    add(u"f\u00e9.txt");
    // Lengths around the longest a reference holds, and names that do not fit a block's rest.
    add(std::u16string(0xFFFE, u'a'));
    add(std::u16string(0xFFFF, u'b'));
    add(std::u16string(0x10000, u'c'));
    for (int i = 0; i < 40; ++i) add(std::u16string(30000 + i, static_cast<char16_t>(u'd' + i % 20)));
    // Longer than a block: a block of its own, and the names after it in a block of theirs.
    add(std::u16string(kBlockUnits + 5, u'x'));
    add(u"after");
    add(std::u16string(3 * kBlockUnits, u'y'));
    // Names that fill a fresh block to its last unit, then one that starts the next block.
    const std::size_t filled = stored.size();
    for (int i = 0; i < 32; ++i) add(std::u16string(kBlockUnits / 32, static_cast<char16_t>(u'A' + i)));
    add(u"next");
    EXPECT_EQ(StartOf(stored[filled].first) % kBlockUnits, 0u);
    EXPECT_EQ(StartOf(stored.back().first) % kBlockUnits, 0u);
    for (const auto& [at, name] : stored) EXPECT_EQ(names.Get(at), name) << name.size();
}

TEST(NameArena, EmptyNamesRenamesAndClearing) {
    NameArena names;
    EXPECT_EQ(names.Add(u"").length, 0);
    EXPECT_EQ(names.Get(NameArena::Ref{}), u"");
    const NameArena::Ref old = names.Add(u"$R0A1B2C.txt");
    // A rename is a new name; the old one stays where it was, whoever else holds it.
    const NameArena::Ref renamed = names.Add(u"report.txt");
    EXPECT_NE(StartOf(renamed), StartOf(old));
    EXPECT_EQ(names.Get(old), u"$R0A1B2C.txt");
    EXPECT_EQ(names.Get(renamed), u"report.txt");
    names.Clear();
    EXPECT_EQ(names.Get(old), u"");
    EXPECT_EQ(names.Get(renamed), u"");
    EXPECT_EQ(names.Get(names.Add(u"again")), u"again");
}

}  // namespace
}  // namespace vanterra
