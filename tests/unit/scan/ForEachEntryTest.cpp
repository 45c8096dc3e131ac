// The walk over every entry with its path: tree order, each key once whatever the links repeat.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/ForEachEntry.h"
#include "tests/support/FakeParser.h"

namespace vanterra {
namespace {

using Entry = test::FakeParser::Entry;
using Listing = std::vector<std::pair<std::string, std::int64_t>>;

Listing Listed(const EntriesView& view, EntryWalk* walk = nullptr, const std::u16string& root = u"") {
    Listing out;
    const EntryWalk w = ForEachEntry(
        view, [&](const std::u16string& path, std::int64_t key) { out.emplace_back(Utf16ToUtf8(path), key); }, root);
    if (walk != nullptr) *walk = w;
    return out;
}

TEST(ForEachEntry, ListsDepthFirstInLinkOrderWithFoldersEndingInASlash) {
    const test::FakeParser parser;
    EntryWalk walk;
    EXPECT_EQ(Listed(parser, &walk, u"ROOT/"), (Listing{{"ROOT/Docs/", 0},
                                                        {"ROOT/Docs/a.txt", 1},
                                                        {"ROOT/Docs/gone.txt", 2},
                                                        {"ROOT/Docs/Sub/", 3},
                                                        {"ROOT/Docs/Sub/b.txt", 4},
                                                        {"ROOT/top.txt", 5}}));
    EXPECT_EQ(walk.visited, 6u);
    EXPECT_EQ(walk.repeated, 0u);
}

TEST(ForEachEntry, VisitsEachKeyOnceAndCountsTheRepeats) {
    // A holds B and C, B holds A again and C (A's sibling link), and C is at the top level too;
    // a negative key at the top is passed over. C is listed where the walk first meets it.
    const test::FakeParser parser({{u"A", true, false, 1, 2, ""},
                                   {u"B", true, false, 0, 2, ""},
                                   {u"C", false, false, -1, -1, ""}},
                                  {0, -7, 2});
    EntryWalk walk;
    EXPECT_EQ(Listed(parser, &walk), (Listing{{"A/", 0}, {"A/B/", 1}, {"A/B/C", 2}}));
    EXPECT_EQ(walk.visited, 3u);
    // A under B, C under A, C at the top.
    EXPECT_EQ(walk.repeated, 3u);
}

TEST(ForEachEntry, PathsAreTheCallersToJoin) {
    const test::FakeParser parser;
    std::vector<std::string> joined;
    ForEachEntryPath(parser, std::string("<"), [&](std::int64_t key, const std::string& parent) {
        joined.push_back(parent + Utf16ToUtf8(parser.Name(key)));
        return joined.back() + "|";
    });
    EXPECT_EQ(joined, (std::vector<std::string>{"<Docs", "<Docs|a.txt", "<Docs|gone.txt", "<Docs|Sub", "<Docs|Sub|b.txt",
                                                "<top.txt"}));
}

}  // namespace
}  // namespace vanterra
