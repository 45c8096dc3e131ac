// The entry table of the FAT, exFAT and NTFS parsers: links made from parents (order, entries
// nobody may adopt, parents after their children or naming each other), each entry's name
// through renames (the name arena has its own test), the deleted mark as each inheritance
// passes it on, and the table's reordering and thinning.
#include "engine/fs/EntryTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vanterra {
namespace {

using Keys = std::vector<std::int64_t>;

// The payload type that the tests hand to the table template. TableOf stores each entry's original
// index in it, so a test can still recognise an entry after its key has changed.
struct Own {
    std::int64_t tag = 0;
};

// Entry i gets the name "e" plus a letter that repeats every 26 entries, so entries 0 and 26 are
// both "eA" and only the tag tells them apart. The entries are appended but not linked: a test
// that asks for children has to call LinkByParent first.
EntryTableOf<Own> TableOf(const std::vector<std::int64_t>& parents,
                          DeletedInheritance inheritance = DeletedInheritance::None) {
    EntryTableOf<Own> table(inheritance);
    for (std::size_t i = 0; i < parents.size(); ++i)
        table.Append(u"e" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), EntryTable::KeyOf(parents[i]), 0,
                     Own{static_cast<std::int64_t>(i)});
    return table;
}

TEST(EntryTable, LinksChildrenInKeyOrderUnderTheParentTheyName) {
    // In the plain tree, entries 1, 2 and 4 name entry 0, entries 3 and 5 name entry 1, and entry
    // 6 names entry 3. The parent 1 << 40 has only zeros in its low 32 bits, so cutting it to 32
    // bits would wrongly make entry 5 a child of entry 0.
    const struct {
        std::string what;
        Keys parents;                           // parents[i] is entry i's parent
        std::map<std::int64_t, Keys> children;  // every entry not named has none
    } cases[] = {
        {"a plain tree", {-1, 0, 0, 1, 0, 1, 3}, {{0, {1, 2, 4}}, {1, {3, 5}}, {3, {6}}}},
        {"a parent after its children", {-1, 4, 0, 4, 0}, {{0, {2, 4}}, {4, {1, 3}}}},
        {"parents outside the table or the entry itself", {-1, 7, -5, 3, 0, std::int64_t{1} << 40}, {{0, {4}}}},
        {"two entries naming each other", {-1, 2, 1, 0}, {{0, {3}}, {1, {2}}, {2, {1}}}},
        {"a lone entry", {0}, {}},
    };
    for (const auto& c : cases) {
        EntryTableOf<Own> table = TableOf(c.parents);
        table.LinkByParent();
        const auto count = static_cast<std::int64_t>(c.parents.size());
        for (std::int64_t key = 0; key < count; ++key) {
            const auto it = c.children.find(key);
            EXPECT_EQ(table.Children(key), it == c.children.end() ? Keys{} : it->second) << c.what << ", entry " << key;
            EXPECT_EQ(table.HasChildren(key), it != c.children.end()) << c.what << ", entry " << key;
        }
        // The keys just before and just after the table must give an empty list.
        EXPECT_EQ(table.Children(-1), Keys{}) << c.what;
        EXPECT_EQ(table.Children(count), Keys{}) << c.what;
    }
    EXPECT_TRUE(EntryTableOf<Own>(DeletedInheritance::None).Children(0).empty());
}

TEST(EntryTable, LinksALargeFolderAcrossChunks) {
    constexpr std::int64_t kCount = 200000;
    std::vector<std::int64_t> parents(kCount);
    // Entry 1 gets 1 % 2 = 1, itself, as its parent, so neither folder lists it. Folder 0 holds 2
    // to 199998 and folder 1 holds 3 to 199999, which is 99999 children each.
    for (std::int64_t key = 0; key < kCount; ++key) parents[static_cast<std::size_t>(key)] = key == 0 ? -1 : key % 2;
    EntryTableOf<Own> table = TableOf(parents);
    table.LinkByParent();
    const Keys evens = table.Children(0);
    const Keys odds = table.Children(1);
    ASSERT_EQ(evens.size(), static_cast<std::size_t>(kCount / 2 - 1));
    ASSERT_EQ(odds.size(), static_cast<std::size_t>(kCount / 2 - 1));
    EXPECT_EQ(evens.front(), 2);
    EXPECT_EQ(evens.back(), kCount - 2);
    EXPECT_EQ(odds.front(), 3);
    EXPECT_EQ(odds.back(), kCount - 1);
    EXPECT_EQ(table.Fields(kCount - 1).tag, kCount - 1);
    EXPECT_EQ(table.Name(kCount - 1), u"e" + std::u16string(1, static_cast<char16_t>(u'A' + (kCount - 1) % 26)));
}

TEST(EntryTable, KeepsEachEntrysNameThroughRenames) {
    EntryTableOf<Own> table(DeletedInheritance::None);
    // 70000 units is more than a 16-bit length can count (65535), so a length cut to 16 bits would
    // show here.
    const std::u16string longer(70000, u'y');
    table.Append(u"", kNoKey, 0, {});
    table.Append(longer, 0, 0, {});
    table.Append(u"$R0A1B2C.txt", 0, 0, {});
    table.SetName(2, u"renamed.txt");
    // Key 7 is past the three entries. The rename must be ignored and must not add an entry or
    // touch a neighbour's name.
    table.SetName(7, u"nobody");
    EXPECT_EQ(table.Name(0), u"");
    EXPECT_EQ(table.Name(1), longer);
    EXPECT_EQ(table.Name(2), u"renamed.txt");
    EXPECT_EQ(table.Name(3), u"");
    EXPECT_EQ(table.Name(-1), u"");
}

TEST(EntryTable, DeletedMarkReachesWhatEachInheritanceSays) {
    using T = EntryTable;
    // 0 root, 1 deleted folder, 2 file in it, 3 folder in it, 4 pseudo folder in it, 5 live file.
    const std::uint8_t flags[] = {T::kFolder, T::kFolder | T::kDeleted, 0, T::kFolder, T::kFolder | T::kPseudo, 0};
    // The root names itself as parent, so a walk up the parents has to stop there.
    const std::uint32_t parents[] = {0, 0, 1, 1, 1, 0};
    const struct {
        DeletedInheritance inheritance;
        std::vector<bool> deleted;
    } cases[] = {
        {DeletedInheritance::None, {false, true, false, false, false, false}},
        {DeletedInheritance::Files, {false, true, true, false, false, false}},
        {DeletedInheritance::Entries, {false, true, true, true, false, false}},
    };
    for (const auto& c : cases) {
        // LinkByParent is not called here, so the deleted answer has to come from the parents and
        // flags given to Append.
        EntryTableOf<Own> table(c.inheritance);
        for (std::size_t i = 0; i < std::size(flags); ++i) table.Append(u"n", parents[i], flags[i], {});
        for (std::size_t i = 0; i < std::size(flags); ++i)
            EXPECT_EQ(table.IsDeleted(static_cast<std::int64_t>(i)), c.deleted[i])
                << static_cast<int>(c.inheritance) << ", entry " << i;
        EXPECT_FALSE(table.IsDeleted(99));
    }
}

TEST(EntryTable, ReordersAndThinsWithTheirNamesAndFields) {
    EntryTableOf<Own> table = TableOf({-1, 0, 0, 0, 0, 0});
    table.Set(3, EntryTable::kNotRecord, true);
    // New key i holds old key order[i]: two cycles and a fixed entry.
    table.ReorderEntries({0, 2, 3, 1, 5, 4});
    // Each tag is the entry's old key, so the expected tags repeat the order list.
    const std::int64_t tags[] = {0, 2, 3, 1, 5, 4};
    for (std::int64_t key = 0; key < 6; ++key) {
        EXPECT_EQ(table.Fields(key).tag, tags[key]);
        EXPECT_EQ(table.Name(key), u"e" + std::u16string(1, static_cast<char16_t>(u'A' + tags[key])));
    }
    // The mark was set on old key 3, which now sits at key 2, so flags must move with their entry.
    EXPECT_FALSE(table.IsRecord(2));
    EXPECT_TRUE(table.IsRecord(3));
    // The predicate reads the table while it is being thinned, so each entry must still be at the
    // key passed in when it is asked about. Keys 2, 3 and 4 hold the odd tags 3, 1 and 5 and
    // become keys 0, 1 and 2 in that order.
    table.KeepOnly([&](std::int64_t key) { return table.Fields(key).tag % 2 == 1; });
    ASSERT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.Fields(0).tag, 3);
    EXPECT_EQ(table.Fields(1).tag, 1);
    EXPECT_EQ(table.Fields(2).tag, 5);
    EXPECT_EQ(table.Name(2), u"eF");
}

}  // namespace
}  // namespace vanterra
