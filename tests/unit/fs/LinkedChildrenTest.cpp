// Linking a table of records that name their parents: order, records nobody may adopt, and
// parents that come after their children or name each other.
#include "engine/fs/LinkedChildren.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vanterra {
namespace {

using Keys = std::vector<std::int64_t>;

TEST(LinkByParent, ChildrenInIndexOrderUnderTheParentTheyName) {
    const struct {
        std::string what;
        Keys parents;                    // parents[i] is record i's parent
        std::map<std::int64_t, Keys> children;  // every record not named has none
    } cases[] = {
        {"a plain tree", {-1, 0, 0, 1, 0, 1, 3}, {{0, {1, 2, 4}}, {1, {3, 5}}, {3, {6}}}},
        {"a parent after its children", {-1, 4, 0, 4, 0}, {{0, {2, 4}}, {4, {1, 3}}}},
        {"parents outside the table or the record itself", {-1, 7, -5, 3, 0}, {{0, {4}}}},
        {"two records naming each other", {-1, 2, 1, 0}, {{0, {3}}, {1, {2}}, {2, {1}}}},
        {"a lone record", {0}, {}},
    };
    for (const auto& c : cases) {
        const auto count = static_cast<std::int64_t>(c.parents.size());
        const ParentLinks links =
            LinkByParent(count, [&](std::int64_t key) { return c.parents[static_cast<std::size_t>(key)]; });
        for (std::int64_t key = 0; key < count; ++key) {
            const auto it = c.children.find(key);
            EXPECT_EQ(links.Children(key), it == c.children.end() ? Keys{} : it->second) << c.what << ", record " << key;
        }
        EXPECT_EQ(links.Children(-1), Keys{}) << c.what;
        EXPECT_EQ(links.Children(count), Keys{}) << c.what;
    }
    EXPECT_TRUE(LinkByParent(0, [](std::int64_t) { return 0; }).Children(0).empty());
}

TEST(LinkByParent, AskedOnceForEachRecordOfALargeTable) {
    // A folder of many entries: one pass, each parent asked for once.
    constexpr std::int64_t kCount = 200000;
    std::int64_t asked = 0;
    const ParentLinks links = LinkByParent(kCount, [&](std::int64_t key) {
        ++asked;
        return key == 0 ? -1 : key % 2 == 0 ? 0 : 1;
    });
    EXPECT_EQ(asked, kCount);
    const Keys evens = links.Children(0);
    const Keys odds = links.Children(1);
    ASSERT_EQ(evens.size(), static_cast<std::size_t>(kCount / 2 - 1));
    ASSERT_EQ(odds.size(), static_cast<std::size_t>(kCount / 2 - 1));
    EXPECT_EQ(evens.front(), 2);
    EXPECT_EQ(evens.back(), kCount - 2);
    EXPECT_EQ(odds.front(), 3);
    EXPECT_EQ(odds.back(), kCount - 1);
}

}  // namespace
}  // namespace vanterra
