/*
 * Lets a test drive the lazy tree controller with no window and no disk image behind it. FakeView
 * answers from a vector whose indices are the entry keys, so a test shapes the hierarchy, broken
 * chains included, through firstChild and nextSibling. FakeTree gives out item handles and keeps
 * its nodes in a vector that only grows, while FakeList keeps the rows it is handed. Counters in
 * all three let a test check how the work was done as well as what it left, and FakeTree's
 * onExpand hook is where a test connects an expansion to the code that fills the item.
 */
#pragma once
// Fakes for the lazy result tree: a tree that records what the controller does to it, a file
// list that keeps its rows, fixed icon indices, and an entries view over a link table whose
// children come through the parsers' own link walker. Shared by the unit tests and the fuzz
// target.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fs/EntriesView.h"
#include "engine/fs/LinkedChildren.h"
#include "engine/scan/LazyTreeController.h"

namespace vanterra::test::lazytree {

constexpr int kFakeFolderIcon = 3;
constexpr int kFakeFileIcon = 7;

class FakeIcons final : public IconSource {
public:
    int FolderIconIndex() override { return kFakeFolderIcon; }
    int FileIconIndex(std::u16string_view name) override {
        // Names ending in .exe get 8 and other names 7, so a test can tell that the index was
        // chosen by name. The match is case-sensitive: "A.EXE" gets 7.
        return name.ends_with(u".exe") ? kFakeFileIcon + 1 : kFakeFileIcon;
    }
};

// One entry of the link table. Keys are indices; -1 ends a chain.
struct FakeEntry {
    std::u16string name;
    bool folder = false;
    bool deleted = false;
    std::int64_t firstChild = -1;
    std::int64_t nextSibling = -1;
    bool record = true;  // false: an unused slot, not a record
};

class FakeView final : public EntriesView {
public:
    explicit FakeView(std::vector<FakeEntry> entries) : m_entries(std::move(entries)) {}

    bool IsRecord(std::int64_t key) const override { return Valid(key) && At(key).record; }
    // Always empty, so top-level rows have to be put into the tree separately, for example with
    // FakeTree::AddTopLevel.
    std::vector<std::int64_t> TopLevelKeys() const override { return {}; }
    std::vector<std::int64_t> Children(std::int64_t key) const override {
        // Counted before the key is checked, so a call with an invalid key counts too.
        ++childrenCalls;
        if (!Valid(key)) return {};
        // At() does not check its index, so the lambda is right only for keys from 0 up to, but
        // not including, the Count() passed beside it.
        return LinkedChildren(key, At(key).firstChild, Count(), [this](std::int64_t c) { return At(c).nextSibling; });
    }
    std::u16string Name(std::int64_t key) const override { return Valid(key) ? At(key).name : std::u16string(); }
    bool IsFolder(std::int64_t key) const override { return Valid(key) && At(key).folder; }
    bool IsDeleted(std::int64_t key) const override { return Valid(key) && At(key).deleted; }
    EntryColumnTexts GetTimesText(std::int64_t key) const override {
        const std::u16string n = Name(key);
        // Built from the name so that a cell shows both its entry and its column: "a.txt" gives
        // "c:a.txt", "a:a.txt" and "m:a.txt". The fourth text is the same for every entry.
        return {u"c:" + n, u"a:" + n, u"m:" + n, u"-A"};
    }
    // The length of the name in UTF-16 units, so "a.txt" has size 5 and an invalid key has size 0.
    std::int64_t Size(std::int64_t key) const override { return static_cast<std::int64_t>(Name(key).size()); }
    std::u16string GetSizeText(std::int64_t key) const override { return u"s:" + Name(key); }
    DumpResult Extract(std::int64_t, OutputFolder&, const std::u16string&, std::u16string_view) const override {
        return {};
    }
    void Rename(std::int64_t key, std::u16string name) override {
        if (Valid(key)) m_entries[static_cast<std::size_t>(key)].name = std::move(name);
    }

    mutable int childrenCalls = 0;

private:
    std::int64_t Count() const { return static_cast<std::int64_t>(m_entries.size()); }
    bool Valid(std::int64_t key) const { return key >= 0 && key < Count(); }
    const FakeEntry& At(std::int64_t key) const { return m_entries[static_cast<std::size_t>(key)]; }

    std::vector<FakeEntry> m_entries;
};

class FakeTree final : public LazyTree {
public:
    struct Node {
        TreeItem parent = kNoTreeItem;
        std::vector<TreeItem> children;
        std::u16string text;
        int image = 0;
        std::int64_t key = kNoEntryKey;
        bool placeholder = false;
        bool red = false;
        bool checked = false;
        bool deleted = false;
        int expandCollapses = 0;
    };

    FakeTree() { m_root = Add(kNoTreeItem, u"ROOT", kFakeFolderIcon, kNoEntryKey, false); }

    // The top level as a scan inserts it.
    TreeItem AddTopLevel(std::u16string_view text, int image, std::int64_t key) {
        // Goes straight to Add, so setting up the top level outside an update does not raise
        // insertsOutsideUpdate.
        return Add(m_root, text, image, key, false);
    }

    TreeItem RootItem() const override { return m_root; }
    TreeItem FirstChild(TreeItem item) const override {
        const auto& c = N(item).children;
        return c.empty() ? kNoTreeItem : c.front();
    }
    TreeItem NextSibling(TreeItem item) const override {
        const auto& siblings = N(N(item).parent).children;
        // The bound stops before the last child, which has no next sibling, and also holds for an
        // empty list, where size() - 1 would wrap. A deleted item is no longer among its parent's
        // children and gets kNoTreeItem, so a walk that deletes must fetch the next sibling first.
        for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i] == item) return siblings[i + 1];
        return kNoTreeItem;
    }
    bool IsPlaceholder(TreeItem item) const override { return N(item).placeholder; }
    std::int64_t Key(TreeItem item) const override { return N(item).key; }
    std::u16string Text(TreeItem item) const override { return N(item).text; }
    int Image(TreeItem item) const override { return N(item).image; }
    TreeItem Insert(TreeItem parent, std::u16string_view text, int image, std::int64_t key, bool checked) override {
        // m_updates is the depth of open BeginUpdate calls; an insert at depth zero is counted for
        // the test to see, but still carried out.
        if (m_updates <= 0) ++insertsOutsideUpdate;
        const TreeItem item = Add(parent, text, image, key, false);
        M(item).checked = checked;
        return item;
    }
    TreeItem InsertPlaceholder(TreeItem parent) override {
        if (m_updates <= 0) ++insertsOutsideUpdate;
        return Add(parent, kPlaceholderText, kPlaceholderImage, kNoEntryKey, true);
    }
    void Delete(TreeItem item) override {
        auto& siblings = M(N(item).parent).children;
        // Only the parent's link is cut. The node stays in m_nodes with its flag set, and its own
        // children are untouched, so old handles still read and later ones do not shift.
        std::erase(siblings, item);
        M(item).deleted = true;
        ++deletes;
    }
    void SetRed(TreeItem item) override { M(item).red = true; }
    bool IsChecked(TreeItem item) const override { return N(item).checked; }
    void SetCheck(TreeItem item, bool checked) override { M(item).checked = checked; }
    void ExpandAndCollapse(TreeItem item) override {
        ++M(item).expandCollapses;
        // Runs after the count, and no node reference is held across it, because the hook may
        // insert items and so move the nodes in memory.
        if (onExpand) onExpand(item);
    }
    void BeginUpdate() override { ++m_updates; }
    void EndUpdate() override {
        --m_updates;
        // Counts each EndUpdate, inner ones of nested pairs included.
        ++updatesEnded;
    }

    // A handle is the node's index plus one, so the root, added first, is item 1 at index 0.
    // Handle 0 wraps to a huge index, and at() throws instead of reading outside the vector.
    const Node& N(TreeItem item) const { return m_nodes.at(static_cast<std::size_t>(item - 1)); }
    Node& M(TreeItem item) { return m_nodes.at(static_cast<std::size_t>(item - 1)); }
    std::vector<TreeItem> Children(TreeItem item) const { return N(item).children; }
    std::vector<std::u16string> ChildTexts(TreeItem item) const {
        std::vector<std::u16string> texts;
        for (const TreeItem c : N(item).children) texts.push_back(N(c).text);
        return texts;
    }
    // The live child whose text is `text` (kNoTreeItem when none).
    TreeItem Child(TreeItem parent, std::u16string_view text) const {
        // When siblings share a text, the first one in order wins.
        for (const TreeItem c : N(parent).children)
            if (N(c).text == text) return c;
        return kNoTreeItem;
    }
    // Counts every node ever added, including the root, placeholders and deleted items.
    std::size_t Size() const { return m_nodes.size(); }
    bool UpdateBalanced() const { return m_updates == 0; }

    int insertsOutsideUpdate = 0;
    int deletes = 0;
    int updatesEnded = 0;
    // What the real tree does on an expansion: announce it, so the page opens the item.
    std::function<void(TreeItem)> onExpand;

private:
    TreeItem Add(TreeItem parent, std::u16string_view text, int image, std::int64_t key, bool placeholder) {
        Node node;
        node.parent = parent;
        node.text = std::u16string(text);
        node.image = image;
        node.key = key;
        node.placeholder = placeholder;
        m_nodes.push_back(std::move(node));
        const TreeItem item = m_nodes.size();
        // The parent is looked up only now, since the push_back above may have moved all nodes and
        // would have left an earlier reference dangling.
        if (parent != kNoTreeItem) M(parent).children.push_back(item);
        return item;
    }

    std::vector<Node> m_nodes;
    TreeItem m_root = kNoTreeItem;
    int m_updates = 0;
};

class FakeList final : public FileList {
public:
    struct Row {
        std::u16string name;
        EntryColumnTexts texts;
        std::u16string size;
        TreeItem item = kNoTreeItem;
    };

    void Clear() override {
        rows.clear();
        ++clears;
    }
    void AddRow(std::u16string_view name, const EntryColumnTexts& texts, std::u16string_view sizeText,
                TreeItem item) override {
        rows.push_back({std::u16string(name), texts, std::u16string(sizeText), item});
    }
    // Counts finished fills; comparing it with clears shows whether each clearing was followed by
    // a completed fill.
    void EndFill() override { ++fills; }

    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        for (const Row& r : rows) names.push_back(r.name);
        return names;
    }

    std::vector<Row> rows;
    int clears = 0;
    int fills = 0;
};

}  // namespace vanterra::test::lazytree
