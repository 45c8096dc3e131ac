// Opening folders of the result tree on demand: placeholders, the three ways of opening, the
// file list they fill, list ticks, and link tables that would walk for ever.
#include "engine/scan/LazyTreeController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>

#include "engine/fs/LinkedChildren.h"
#include "engine/fs/ntfs/ntfs.h"
#include "tests/support/LazyTreeFakes.h"

namespace vanterra {
namespace {

using test::lazytree::FakeEntry;
using test::lazytree::FakeIcons;
using test::lazytree::FakeList;
using test::lazytree::FakeTree;
using test::lazytree::FakeView;
using test::lazytree::kFakeFileIcon;
using test::lazytree::kFakeFolderIcon;
using Opening = LazyTreeController::Opening;
using Strings = std::vector<std::u16string>;

// Top level: Docs, Empty, Folders, readme.txt (deleted).
// Docs: a.txt, Sub (holds deep.txt), gone.txt (deleted), Old (deleted, empty).
// Folders: F1 (holds x.exe), F2 (empty).
std::vector<FakeEntry> SampleVolume() {
    // An entry's index is its key, and the last two numbers are its first child and its next
    // sibling. Docs starts at 4 and the chain runs 4, 5, 6, 7 until the -1 of Old. The top level
    // is linked the same way, 0 to 3. Moving a line would change the keys the tests below compare.
    return {
        {u"Docs", true, false, 4, 1},      // 0
        {u"Empty", true, false, -1, 2},    // 1
        {u"Folders", true, false, 9, 3},   // 2
        {u"readme.txt", false, true, -1, -1},  // 3
        {u"a.txt", false, false, -1, 5},   // 4
        {u"Sub", true, false, 8, 6},       // 5
        {u"gone.txt", false, true, -1, 7}, // 6
        {u"Old", true, true, -1, -1},      // 7
        {u"deep.txt", false, false, -1, -1},  // 8
        {u"F1", true, false, 11, 10},      // 9
        {u"F2", true, false, -1, -1},      // 10
        {u"x.exe", false, false, -1, -1},  // 11
    };
}

// A finished scan: the root, the top level under it, then the placeholders.
struct Scene {
    // A scene can hold another volume: top names the keys that go to the top level, and they must
    // exist in entries, because their names and kinds are read from the view at once.
    explicit Scene(std::vector<FakeEntry> entries = SampleVolume(), std::vector<std::int64_t> top = {0, 1, 2, 3})
        : view(std::move(entries)), controller(tree, list, icons) {
        for (const std::int64_t key : top) {
            const bool folder = view.IsFolder(key);
            items.push_back(tree.AddTopLevel(view.Name(key), folder ? kFakeFolderIcon : kFakeFileIcon, key));
        }
        // The view must be set before the placeholders are added, since it is what tells which
        // folders have children; without a view none are added.
        controller.SetView(&view);
        controller.AddTopLevelPlaceholders();
    }

    // The index is the place in top, not the entry's key. The two agree for the sample volume
    // because its top level is 0, 1, 2, 3.
    TreeItem Top(std::size_t i) const { return items.at(i); }
    // A missing child is reported here but does not end the test: the caller gets kNoTreeItem and
    // goes on with it.
    TreeItem Child(TreeItem parent, std::u16string_view text) const {
        const TreeItem item = tree.Child(parent, text);
        EXPECT_NE(item, kNoTreeItem) << "no child " << std::string(text.begin(), text.end());
        return item;
    }
    // The key a double click returns is dropped here; tests that need it call the controller
    // themselves.
    void Open(TreeItem item, Opening how) {
        switch (how) {
        case Opening::LabelClick: controller.OnLabelClick(item); break;
        case Opening::Expansion: controller.OnExpanding(item); break;
        case Opening::DoubleClick: controller.OnDoubleClick(item); break;
        }
    }

    // Members are built in this order. The controller is constructed with the tree, the list and
    // the icons, so it has to come after them.
    FakeView view;
    FakeTree tree;
    FakeList list;
    FakeIcons icons;
    LazyTreeController controller;
    std::vector<TreeItem> items;
};

const Opening kAllOpenings[] = {Opening::LabelClick, Opening::Expansion, Opening::DoubleClick};

TEST(LazyTree, TopLevelEntriesWithChildrenGetOnePlaceholder) {
    Scene s;
    // Docs and Folders have children. Empty is a folder without any, and readme.txt is a file, so
    // neither may show that it can be opened.
    const bool expected[] = {true, false, true, false};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto children = s.tree.Children(s.Top(i));
        ASSERT_EQ(children.size(), expected[i] ? 1u : 0u) << i;
        if (expected[i]) {
            EXPECT_TRUE(s.tree.IsPlaceholder(children[0]));
            EXPECT_EQ(s.tree.Text(children[0]), kPlaceholderText);
            EXPECT_EQ(s.tree.Image(children[0]), kPlaceholderImage);
            // The placeholder has no entry behind it, so its key must be none; a real key would
            // make it look like a child.
            EXPECT_EQ(s.tree.Key(children[0]), kNoEntryKey);
        }
    }
    // A second call finds the placeholders there and adds none.
    const std::size_t size = s.tree.Size();
    s.controller.AddTopLevelPlaceholders();
    EXPECT_EQ(s.tree.Size(), size);
    // Every insertion must fall inside a tree update, and every update that was begun must be
    // ended. Other tests check the same pair after their own insertions.
    EXPECT_EQ(s.tree.insertsOutsideUpdate, 0);
    EXPECT_TRUE(s.tree.UpdateBalanced());
}

TEST(LazyTree, TwoLabelClicksInsertTheChildrenOnceAndListTheFilesBothTimes) {
    Scene s;
    const TreeItem docs = s.Top(0);
    // The first click replaces the placeholder with four children. The second finds them there, so
    // deletes stays at 1 and the children stay four, while the list is cleared and filled anew
    // each time.
    for (int click = 1; click <= 2; ++click) {
        s.controller.OnLabelClick(docs);
        EXPECT_EQ(s.tree.ChildTexts(docs), (Strings{u"a.txt", u"Sub", u"gone.txt", u"Old"})) << click;
        EXPECT_EQ(s.tree.deletes, 1) << click;
        EXPECT_EQ(s.list.clears, click);
        ASSERT_EQ(s.list.Names(), (Strings{u"a.txt", u"gone.txt"})) << click;
        const FakeList::Row& row = s.list.rows[0];
        // A row carries the tree item of its file. A tick in the list reaches the tree through it,
        // so it must be the child itself and not the folder.
        EXPECT_EQ(row.item, s.Child(docs, u"a.txt"));
        EXPECT_EQ(row.texts.creationTime, u"c:a.txt");
        EXPECT_EQ(row.texts.accessTime, u"a:a.txt");
        EXPECT_EQ(row.texts.modificationTime, u"m:a.txt");
        EXPECT_EQ(row.texts.attributes, u"-A");
        EXPECT_EQ(row.size, u"s:a.txt");
        EXPECT_EQ(s.list.rows[1].item, s.Child(docs, u"gone.txt"));
    }
    EXPECT_EQ(s.list.fills, 2);
    // The click opens nothing below: Sub keeps its placeholder, the empty Old gets none.
    const auto sub = s.tree.Children(s.Child(docs, u"Sub"));
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_TRUE(s.tree.IsPlaceholder(sub[0]));
    EXPECT_TRUE(s.tree.Children(s.Child(docs, u"Old")).empty());
    EXPECT_EQ(s.tree.insertsOutsideUpdate, 0);
    EXPECT_TRUE(s.tree.UpdateBalanced());
}

TEST(LazyTree, ChildrenTakeTheFolderIconOrTheIconOfTheirName) {
    Scene s;
    // F1 is in the tree only once Folders has been opened, so the order of these clicks matters.
    s.controller.OnLabelClick(s.Top(2));
    const TreeItem f1 = s.Child(s.Top(2), u"F1");
    EXPECT_EQ(s.tree.Image(f1), kFakeFolderIcon);
    s.controller.OnLabelClick(f1);
    // The fake icons give x.exe an icon of its own, one past the plain file icon that a.txt gets,
    // so the two names can be told apart.
    EXPECT_EQ(s.tree.Image(s.Child(f1, u"x.exe")), kFakeFileIcon + 1);
    s.controller.OnLabelClick(s.Top(0));
    EXPECT_EQ(s.tree.Image(s.Child(s.Top(0), u"a.txt")), kFakeFileIcon);
    EXPECT_EQ(s.tree.Key(s.Child(s.Top(0), u"gone.txt")), 6);
}

TEST(LazyTree, DeletedEntriesAreRedOnEveryPathThatInserts) {
    Scene s;
    for (const Opening how : kAllOpenings) {
        // Each way of opening needs its own scene: after the first opening the children are there,
        // and the other ways would insert nothing.
        Scene fresh;
        fresh.Open(fresh.Top(0), how);
        const TreeItem docs = fresh.Top(0);
        ASSERT_EQ(fresh.tree.ChildTexts(docs).size(), 4u) << static_cast<int>(how);
        EXPECT_TRUE(fresh.tree.N(fresh.Child(docs, u"gone.txt")).red) << static_cast<int>(how);
        EXPECT_TRUE(fresh.tree.N(fresh.Child(docs, u"Old")).red) << static_cast<int>(how);
        EXPECT_FALSE(fresh.tree.N(fresh.Child(docs, u"a.txt")).red) << static_cast<int>(how);
        EXPECT_FALSE(fresh.tree.N(fresh.Child(docs, u"Sub")).red) << static_cast<int>(how);
    }
}

// A folder whose first child really is named like the placeholder, and whose third has no name.
struct OddNames : Scene {
    // The chain under Odd is 1, 2, 3, 4. Key 1 has the placeholder's text and key 3 has an empty
    // name, so code that reads meaning into a name goes wrong at one of them.
    OddNames()
        : Scene({{u"Odd", true, false, 1, -1},
                        {u"..DUMY..", false, false, -1, 2},
                        {u"second.txt", false, false, -1, 3},
                        {u"", false, false, -1, 4},
                        {u"fourth.txt", false, false, -1, -1}},
                       {0}) {}
};

TEST(LazyTree, AFirstChildNamedLikeThePlaceholderIsARealChild) {
    OddNames s;
    for (const Opening how : kAllOpenings) {
        OddNames fresh;
        const TreeItem odd = fresh.Top(0);
        // The second round is the one that matters. With the placeholder gone, a test by text
        // alone would take key 1 for it, delete a real child and insert the folder's children
        // again.
        for (int round = 0; round < 2; ++round) {
            fresh.Open(odd, how);
            EXPECT_EQ(fresh.tree.ChildTexts(odd), (Strings{u"..DUMY..", u"second.txt", u"", u"fourth.txt"}))
                << static_cast<int>(how) << " round " << round;
        }
        EXPECT_EQ(fresh.tree.deletes, 1);
        // Key 1 shows that the first item is the real child; a placeholder left in place would
        // have the same text but no key.
        EXPECT_EQ(fresh.tree.Key(fresh.tree.FirstChild(odd)), 1);
    }
    // Opened from the other paths afterwards, the folder stays as it is.
    OddNames mixed;
    mixed.controller.OnLabelClick(mixed.Top(0));
    mixed.controller.OnExpanding(mixed.Top(0));
    mixed.controller.OnDoubleClick(mixed.Top(0));
    EXPECT_EQ(mixed.tree.ChildTexts(mixed.Top(0)).size(), 4u);
}

TEST(LazyTree, ANamelessChildIsInsertedAndTheWalkGoesOn) {
    OddNames s;
    for (const Opening how : kAllOpenings) {
        OddNames fresh;
        // The count of 4 includes the nameless child. A walk that took an empty name for the end
        // of the chain would stop after two.
        EXPECT_EQ(fresh.controller.OpenFolder(fresh.Top(0), how), 4u) << static_cast<int>(how);
        const auto children = fresh.tree.Children(fresh.Top(0));
        ASSERT_EQ(children.size(), 4u);
        // Position 2 holds the nameless entry and position 3 the one linked behind it, so the link
        // was followed past the empty name.
        EXPECT_EQ(fresh.tree.Key(children[2]), 3);
        EXPECT_EQ(fresh.tree.Key(children[3]), 4);
    }
    // Keyboard expansion, then the label: the click lists all four, the nameless one included.
    OddNames keyboard;
    keyboard.controller.OnExpanding(keyboard.Top(0));
    keyboard.controller.OnLabelClick(keyboard.Top(0));
    EXPECT_EQ(keyboard.list.Names(), (Strings{u"..DUMY..", u"second.txt", u"", u"fourth.txt"}));
}

TEST(LazyTree, AnExpansionKeepsOrEmptiesTheListAsTheParserWants) {
    Scene s;
    using List = ExpansionList;
    // Under ClearWhenChildren, Docs empties the list on the first expansion and on a repeat, and
    // Empty, at index 1, leaves it. Under Keep nothing empties it.
    const struct {
        List mode;
        std::size_t folder;  // top-level index
        bool twice;          // expanded again: the collapse of an opened folder
        bool emptied;
    } cases[] = {
        {List::Keep, 0, false, false},
        {List::Keep, 0, true, false},
        {List::Keep, 1, false, false},
        {List::ClearWhenChildren, 0, false, true},
        {List::ClearWhenChildren, 0, true, true},
        {List::ClearWhenChildren, 1, false, false},
    };
    for (const auto& c : cases) {
        Scene fresh;
        fresh.controller.SetView(&fresh.view, c.mode);
        // One row is put in the list first; with an empty list, keeping and clearing would look
        // the same.
        fresh.controller.OnLabelClick(fresh.Top(3));  // readme.txt listed alone
        ASSERT_EQ(fresh.list.Names(), Strings{u"readme.txt"});
        fresh.controller.OnExpanding(fresh.Top(c.folder));
        if (c.twice) {
            // The first expansion may have cleared the list, so a row is put back by hand to see
            // what the second one does.
            fresh.list.rows = {{u"again", {}, {}, fresh.Top(3)}};
            fresh.controller.OnExpanding(fresh.Top(c.folder));
        }
        EXPECT_EQ(fresh.list.rows.empty(), c.emptied) << static_cast<int>(c.mode) << " " << c.folder << " " << c.twice;
        // An expansion never lists anything.
        EXPECT_LE(fresh.list.rows.size(), 1u);
    }
}

TEST(LazyTree, AnEmptyFolderLeavesTheListAndAFolderOfFoldersEmptiesIt) {
    Scene s;
    s.controller.OnLabelClick(s.Top(0));
    ASSERT_EQ(s.list.Names(), (Strings{u"a.txt", u"gone.txt"}));
    // The folder without children must not even clear the list, and comparing names alone would
    // miss a clear followed by the same rows. The folder of folders has children but no files, so
    // it clears once and lists nothing.
    const int clears = s.list.clears;
    s.controller.OnLabelClick(s.Top(1));
    EXPECT_EQ(s.list.Names(), (Strings{u"a.txt", u"gone.txt"}));
    EXPECT_EQ(s.list.clears, clears);
    s.controller.OnLabelClick(s.Top(2));
    EXPECT_TRUE(s.list.rows.empty());
    EXPECT_EQ(s.list.clears, clears + 1);
    EXPECT_EQ(s.tree.ChildTexts(s.Top(2)), (Strings{u"F1", u"F2"}));
}

TEST(LazyTree, AFileLabelListsTheFileAlone) {
    Scene s;
    s.controller.OnLabelClick(s.Top(0));
    // The state is set by hand so that the click below has something to end: listing a file leaves
    // the search results as listing a folder does.
    s.controller.SetSearchResultsShown(true);
    s.controller.OnLabelClick(s.Top(3));
    ASSERT_EQ(s.list.rows.size(), 1u);
    EXPECT_EQ(s.list.rows[0].name, u"readme.txt");
    EXPECT_EQ(s.list.rows[0].texts.modificationTime, u"m:readme.txt");
    EXPECT_EQ(s.list.rows[0].size, u"s:readme.txt");
    EXPECT_EQ(s.list.rows[0].item, s.Top(3));
    EXPECT_FALSE(s.controller.SearchResultsShown());
    EXPECT_TRUE(s.tree.Children(s.Top(3)).empty());
}

TEST(LazyTree, ItemsWithoutAKnownRecordDoNothing) {
    Scene s;
    // The root, a key past the table, no item at all, no view, and a slot that holds no record.
    FakeView slots({{u"Docs", true, false, 1, -1}, {u"unused", false, false, -1, -1, false}});
    const TreeItem unused = s.tree.AddTopLevel(u"unused", kFakeFileIcon, 1);
    // The sample volume has keys 0 to 11, so 99 is past its table.
    const TreeItem past = s.tree.AddTopLevel(u"past", kFakeFolderIcon, 99);
    s.list.rows = {{u"keep", {}, {}, s.Top(3)}};
    // Taken after the two items were added, so a later difference can come only from the
    // controller's calls.
    const std::size_t size = s.tree.Size();
    for (const TreeItem item : {s.tree.RootItem(), past, kNoTreeItem}) {
        for (const bool withView : {true, false}) {
            if (!withView) s.controller.SetView(nullptr);
            s.controller.OnLabelClick(item);
            s.controller.OnExpanding(item);
            EXPECT_EQ(s.controller.OnDoubleClick(item), kNoEntryKey);
            EXPECT_EQ(s.controller.OpenFolder(item, Opening::LabelClick), 0u);
            // The view is set again after each turn, otherwise the next item would start without
            // one and its first turn would test nothing new.
            s.controller.SetView(&s.view);
        }
    }
    s.controller.SetView(&slots);
    s.controller.OnLabelClick(unused);
    s.controller.OnExpanding(unused);
    EXPECT_EQ(s.controller.OnDoubleClick(unused), kNoEntryKey);
    // With no view the placeholders are not added either.
    s.controller.SetView(nullptr);
    s.controller.AddTopLevelPlaceholders();
    s.controller.OnLabelClick(s.Top(0));
    EXPECT_EQ(s.tree.Size(), size);
    // The row was put in by hand and not through the controller, so 0 means that none of the calls
    // above touched the list.
    EXPECT_EQ(s.list.clears, 0);
    EXPECT_EQ(s.list.Names(), Strings{u"keep"});
}

TEST(LazyTree, AListTickReachesTheTreeButNotFromSearchHits) {
    Scene s;
    s.controller.OnLabelClick(s.Top(0));
    const TreeItem a = s.list.rows.at(0).item;
    // State 1 ticks and state 2 clears the tick. The call without an item further down must simply
    // be ignored.
    s.controller.OnListBoxClick(a, 1);
    EXPECT_TRUE(s.tree.IsChecked(a));
    s.controller.OnListBoxClick(a, 2);
    EXPECT_FALSE(s.tree.IsChecked(a));
    s.controller.OnListBoxClick(kNoTreeItem, 1);

    // While search hits are shown, a row's item is not used to reach the tree. The tick was
    // cleared above, so a call that got through would show as checked.
    s.controller.SetSearchResultsShown(true);
    s.controller.OnListBoxClick(a, 1);
    EXPECT_FALSE(s.tree.IsChecked(a));
    // A folder listing puts s.tree items back in the rows.
    s.controller.OnLabelClick(s.Top(0));
    EXPECT_FALSE(s.controller.SearchResultsShown());
    s.controller.OnListBoxClick(a, 1);
    EXPECT_TRUE(s.tree.IsChecked(a));
}

TEST(LazyTree, InsertedChildrenTakeTheFolderCheckWhenTheParserSaysSo) {
    Scene s;
    using Check = ChildCheck;
    // FromFolder gives a new child the folder's state, and Clear leaves it unticked even under a
    // ticked folder. The third case is the one that tells the two rules apart.
    const struct {
        Check rule;
        bool folderChecked;
        bool childChecked;
    } cases[] = {
        {Check::FromFolder, true, true},
        {Check::FromFolder, false, false},
        {Check::Clear, true, false},
        {Check::Clear, false, false},
    };
    for (const auto& c : cases) {
        Scene fresh;
        fresh.controller.SetView(&fresh.view, ExpansionList::Keep, c.rule);
        // The folder is ticked before it is opened, because the children take their state when
        // they are inserted.
        fresh.tree.SetCheck(fresh.Top(0), c.folderChecked);
        fresh.controller.OnLabelClick(fresh.Top(0));
        for (const TreeItem child : fresh.tree.Children(fresh.Top(0)))
            EXPECT_EQ(fresh.tree.IsChecked(child), c.childChecked) << static_cast<int>(c.rule) << c.folderChecked;
    }
}

TEST(LazyTree, ADoubleClickListsNamesAndOpensNewFolderChildrenOnce) {
    Scene s;
    // Connects the tree's expansion to the controller, as the window would. Expanding a new child
    // during the double click therefore calls back into the controller while it is still at work.
    s.tree.onExpand = [&s](TreeItem item) { s.controller.OnExpanding(item); };
    s.controller.SetSearchResultsShown(true);
    // A folder returns no key, because the key is the caller's sign that there is a file to save.
    EXPECT_EQ(s.controller.OnDoubleClick(s.Top(0)), kNoEntryKey);
    const TreeItem docs = s.Top(0);
    const TreeItem sub = s.Child(docs, u"Sub");
    // Sub is new in the tree and has a child, so it is expanded once. Old is just as new but
    // empty, and its count stays 0.
    EXPECT_EQ(s.tree.N(sub).expandCollapses, 1);
    // The s.tree announced the expansion, so Sub's own children are in.
    EXPECT_EQ(s.tree.ChildTexts(sub), Strings{u"deep.txt"});
    EXPECT_EQ(s.tree.N(s.Child(docs, u"Old")).expandCollapses, 0);
    ASSERT_EQ(s.list.Names(), (Strings{u"a.txt", u"gone.txt"}));
    for (const auto& row : s.list.rows) {
        // A double click fills in names alone, unlike a label click, which also gives times,
        // attributes and size.
        EXPECT_TRUE(row.texts.creationTime.empty() && row.texts.modificationTime.empty() && row.size.empty());
        EXPECT_EQ(s.tree.Text(row.item), row.name);
    }
    EXPECT_FALSE(s.controller.SearchResultsShown());
    EXPECT_EQ(s.tree.insertsOutsideUpdate, 0);
    EXPECT_TRUE(s.tree.UpdateBalanced());

    // Opened already: nothing new, nothing expanded again.
    s.controller.OnDoubleClick(docs);
    EXPECT_EQ(s.tree.N(sub).expandCollapses, 1);
    EXPECT_EQ(s.tree.ChildTexts(docs).size(), 4u);

    // A file gives its key to save and leaves s.list and s.tree alone.
    const int clears = s.list.clears;
    EXPECT_EQ(s.controller.OnDoubleClick(s.Child(docs, u"gone.txt")), 6);
    EXPECT_EQ(s.controller.OnDoubleClick(s.Top(3)), 3);
    EXPECT_EQ(s.list.clears, clears);
}

TEST(LazyTree, ADoubleClickAfterALabelClickExpandsNothing) {
    Scene s;
    s.controller.OnLabelClick(s.Top(0));
    s.controller.OnDoubleClick(s.Top(0));
    // The label click already inserted Sub, so the double click finds no new folder to expand.
    // Only children inserted by the double click itself are opened, as F1 is below.
    EXPECT_EQ(s.tree.N(s.Child(s.Top(0), u"Sub")).expandCollapses, 0);
    EXPECT_EQ(s.list.Names(), (Strings{u"a.txt", u"gone.txt"}));
    // Names only, by icon: a folder of folders lists nothing.
    s.controller.OnDoubleClick(s.Top(2));
    EXPECT_TRUE(s.list.rows.empty());
    EXPECT_EQ(s.tree.N(s.Child(s.Top(2), u"F1")).expandCollapses, 1);
    EXPECT_EQ(s.tree.N(s.Child(s.Top(2), u"F2")).expandCollapses, 0);
}

// ---- links from a damaged volume --------------------------------------------------------------

struct LinkCase {
    // The index in links is the key. Key 0 is the folder that is opened, and children is the part
    // of its chain that must be listed.
    const char* what;
    std::vector<std::pair<std::int64_t, std::int64_t>> links;  // first child, next sibling per key
    std::vector<std::int64_t> children;                          // of key 0
};

// A chain ends at a link outside the table, at a key it has met, or at the folder itself. The two
// cases with a tail run 1 to 7 and then go back to 3. In the table of 16 a walk bounded by the
// table's size alone would go on with 3, 4, 5 and list them twice, which the table of 8 hardly
// shows.
const LinkCase kLinkCases[] = {
    {"plain chain", {{1, -1}, {-1, 2}, {-1, 3}, {-1, -1}}, {1, 2, 3}},
    {"sibling cycle", {{1, -1}, {-1, 2}, {-1, 3}, {-1, 1}}, {1, 2, 3}},
    {"cycle after a tail, as long as the table allows",
     {{1, -1}, {-1, 2}, {-1, 3}, {-1, 4}, {-1, 5}, {-1, 6}, {-1, 7}, {-1, 3}},
     {1, 2, 3, 4, 5, 6, 7}},
    {"cycle after a tail, in a larger table",
     {{1, -1}, {-1, 2}, {-1, 3}, {-1, 4}, {-1, 5}, {-1, 6}, {-1, 7}, {-1, 3},
      {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}},
     {1, 2, 3, 4, 5, 6, 7}},
    {"sibling points to itself", {{1, -1}, {-1, 1}}, {1}},
    {"self-parented folder", {{0, -1}}, {}},
    {"sibling leads back to the folder", {{1, -1}, {-1, 0}, {-1, -1}}, {1}},
    {"first child past the table", {{7, -1}, {-1, -1}}, {}},
    {"sibling past the table", {{1, -1}, {-1, 2}, {-1, 1000000}}, {1, 2}},
    {"far negative link", {{1, -1}, {-1, INT64_MIN}}, {1}},
    {"top of the range", {{1, -1}, {-1, INT64_MAX}}, {1}},
};

TEST(LinkedChildren, EndsAtTheTableEdgeAndAtTheFirstRepeat) {
    for (const LinkCase& c : kLinkCases) {
        const auto count = static_cast<std::int64_t>(c.links.size());
        int asked = 0;
        const auto next = [&](std::int64_t k) {
            ++asked;
            // A key must be checked before its sibling is asked for, since the lookup reads the
            // table at that index. This is what the links to 1000000, INT64_MIN and INT64_MAX
            // test.
            EXPECT_TRUE(k >= 0 && k < count) << c.what;
            return c.links[static_cast<std::size_t>(k)].second;
        };
        EXPECT_EQ(LinkedChildren(0, c.links[0].first, count, next), c.children) << c.what;
        // Looking for a cycle must not cost more lookups than the table has keys, even where the
        // chain never ends by itself.
        EXPECT_LE(asked, count) << c.what;
    }
}

// Every chain of small random tables, against a walk that keeps every key it met.
TEST(LinkedChildren, AgreesWithAWalkThatRemembersEveryKey) {
    // The fixed seed gives the same tables on every run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const auto count = static_cast<std::int64_t>(1 + random() % 40);
        std::vector<std::int64_t> next(static_cast<std::size_t>(count));
        // Links run from -2 to count + 1, past both ends of the table: with 40 keys, from -2 to
        // 41.
        for (auto& n : next) n = static_cast<std::int64_t>(random() % static_cast<unsigned>(count + 4)) - 2;
        // The folder may equal count, one past the last key; then no link inside the table can
        // lead back to it. The first child is always inside the table.
        const auto folder = static_cast<std::int64_t>(random() % static_cast<unsigned>(count + 1));
        const auto first = static_cast<std::int64_t>(random() % static_cast<unsigned>(count));
        std::vector<std::int64_t> expected;
        // The folder counts as met from the start, so a link back to it ends the chain without
        // listing it.
        std::set<std::int64_t> met{folder};
        // The range is tested before the key is used as an index, and insert reports false for a
        // key already in the set, which ends the walk at the first repeat.
        for (std::int64_t key = first; key >= 0 && key < count && met.insert(key).second;
             key = next[static_cast<std::size_t>(key)])
            expected.push_back(key);
        EXPECT_EQ(LinkedChildren(folder, first, count, [&](std::int64_t k) { return next[static_cast<std::size_t>(k)]; }),
                  expected)
            << "round " << round;
    }
}

TEST(LinkedChildren, NeverYieldsMoreKeysThanTheTableHolds) {
    // Key 5 names a folder outside a table of 4: its chain still ends after four keys.
    const std::vector<std::int64_t> next = {1, 2, 3, 0};
    // The chain is 0, 1, 2, 3 and then 0 again. It never meets folder 5, so the repeat of 0 is
    // what has to end it.
    const auto children = LinkedChildren(5, 0, 4, [&](std::int64_t k) { return next[static_cast<std::size_t>(k)]; });
    EXPECT_EQ(children, (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST(LazyTreeLinks, BrokenLinksOpenAPartialFolderAndEveryPathEnds) {
    for (const LinkCase& c : kLinkCases) {
        std::vector<FakeEntry> entries;
        // Every entry is a folder, so each child is asked for children of its own. The names only
        // have to differ: past e9 the character after the e is no longer a digit.
        for (std::size_t k = 0; k < c.links.size(); ++k)
            entries.push_back({u"e" + std::u16string(1, static_cast<char16_t>(u'0' + k)), true, false,
                               c.links[k].first, c.links[k].second});
        FakeView view(entries);
        FakeTree tree;
        FakeList list;
        FakeIcons icons;
        LazyTreeController controller(tree, list, icons);
        controller.SetView(&view);
        const TreeItem top = tree.AddTopLevel(u"e0", kFakeFolderIcon, 0);
        controller.AddTopLevelPlaceholders();
        // The placeholder follows the checked chain, not the raw link. Key 0 has a first child in
        // the self-parented case and in the one past the table, yet neither yields a child, so no
        // placeholder is added.
        EXPECT_EQ(tree.Children(top).size(), c.children.empty() ? 0u : 1u) << c.what;
        tree.onExpand = [&](TreeItem item) { controller.OnExpanding(item); };
        controller.OnDoubleClick(top);
        std::vector<std::int64_t> keys;
        for (const TreeItem child : tree.Children(top)) keys.push_back(tree.Key(child));
        EXPECT_EQ(keys, c.children) << c.what;
        // Opening every item a few levels down ends too: each level is one bounded walk.
        for (int round = 0; round < 3; ++round)
            for (TreeItem item = 1; item <= tree.Size(); ++item)
                if (!tree.N(item).deleted) controller.OnLabelClick(item);
        EXPECT_LT(tree.Size(), 200u) << c.what;
    }
}

// The NTFS parser's own view: records by signature, children by the shared walker.
TEST(LazyTreeLinks, NtfsViewTellsRecordsAndWalksDamagedChains) {
    ntfs parser;
    // Returns the two links beside the entry because they are kept in the entry table, not in the
    // entry. A flags value of 0 makes the entry deleted, and named is set even for the empty name.
    auto entry = [](std::u16string name, char kind, std::uint16_t flags, std::int64_t first, std::int64_t next,
                    const char* signature = "FILE") {
        NtfsEntry e;
        std::memcpy(e.signature, signature, 4);
        e.name = std::move(name);
        e.kind = kind;
        e.flags = flags;
        e.named = true;
        return std::make_tuple(e, first, next);
    };
    const auto entries = {
        entry(u"Dir", 'D', 1, 1, kNoEntry),       // 0
        entry(u"one.txt", 0, 1, kNoEntry, 2),     // 1
        entry(u"", 0, 0, kNoEntry, 3),            // 2: nameless, deleted
        entry(u"Loop", 'D', 1, 3, 4),             // 3: its own first child
        entry(u"back.txt", 0, 1, kNoEntry, 1),    // 4: links back to the first child
        entry(u"Bad", 'D', 1, 1, kNoEntry, "BAAD"),  // 5
    };
    for (const auto& [e, first, next] : entries) {
        // Keep hands out the keys in order, 0 to 5, which the numbers in the list above rely on. A
        // link may name an entry that is not kept yet, such as Dir's first child 1.
        const std::uint32_t key = parser.Keep(e);
        parser.m_entries.SetFirstChild(key, EntryTable::KeyOf(first));
        parser.m_entries.SetNextSibling(key, EntryTable::KeyOf(next));
    }

    EXPECT_TRUE(parser.IsRecord(0));
    // Key 5 is inside the table but its signature is not FILE; 6 is the first key past the end.
    EXPECT_FALSE(parser.IsRecord(5));
    EXPECT_FALSE(parser.IsRecord(6));
    EXPECT_FALSE(parser.IsRecord(-1));
    // The chain is 1, 2, 3, 4 and then 1 again, where it ends. The nameless entry and the folder
    // that points to itself are passed through like the others.
    EXPECT_EQ(parser.Children(0), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(parser.HasChildren(0));
    // Key 3's link leads back to the folder itself, so the answer is no although the link is set.
    EXPECT_FALSE(parser.HasChildren(3));
    EXPECT_TRUE(parser.Children(3).empty());
    EXPECT_FALSE(parser.HasChildren(1));
    EXPECT_FALSE(parser.HasChildren(99));

    FakeTree tree;
    FakeList list;
    FakeIcons icons;
    LazyTreeController controller(tree, list, icons);
    controller.SetView(&parser);
    const TreeItem dir = tree.AddTopLevel(u"Dir", kFakeFolderIcon, 0);
    const TreeItem bad = tree.AddTopLevel(u"Bad", kFakeFolderIcon, 5);
    controller.AddTopLevelPlaceholders();
    // Bad links to one.txt, but its own record is not accepted, so it gets no placeholder and the
    // click at the end opens and lists nothing.
    EXPECT_TRUE(tree.Children(bad).empty());
    controller.OnExpanding(dir);
    EXPECT_EQ(tree.ChildTexts(dir), (Strings{u"one.txt", u"", u"Loop", u"back.txt"}));
    // The nameless entry has flags 0 and is shown as deleted; one.txt has flags 1 and is not.
    EXPECT_TRUE(tree.N(tree.Children(dir)[1]).red);
    EXPECT_FALSE(tree.N(tree.Children(dir)[0]).red);
    // Loop names only itself as a child: no placeholder, nothing to open.
    EXPECT_TRUE(tree.Children(tree.Children(dir)[2]).empty());
    controller.OnLabelClick(bad);
    EXPECT_TRUE(tree.Children(bad).empty());
    EXPECT_TRUE(list.rows.empty());
}

}  // namespace
}  // namespace vanterra
