#pragma once
// Opening folders of the result tree on demand. A scan inserts only the volume's top level;
// each folder whose children are not inserted yet carries one placeholder child. Opening a
// folder (label click, expansion, double-click) replaces the placeholder by the folder's
// children, read from the parser's entries view, and fills the file list.
//
// The controller works over two small interfaces so it runs the same over the page's tree
// and list controls and over the fakes of the tests. Everything here runs on the thread that
// owns the tree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/fs/EntriesView.h"
#include "engine/fs/EntryColumnTexts.h"
#include "engine/fs/IconSource.h"
#include "engine/fs/ParserTraits.h"
#include "engine/fs/ResultTreeSink.h"

namespace vanterra {

// The text of a placeholder child (image 1). Placeholders are told by their mark, never by
// this text: a real entry may carry the same name.
inline constexpr std::u16string_view kPlaceholderText = u"..DUMY..";
inline constexpr int kPlaceholderImage = 1;

// The result tree as the controller sees it. Items are the tree's own handles, kNoTreeItem
// for none.
class LazyTree {
public:
    virtual ~LazyTree() = default;
    // The first top-level item (the volume root).
    virtual TreeItem RootItem() const = 0;
    virtual TreeItem FirstChild(TreeItem item) const = 0;
    virtual TreeItem NextSibling(TreeItem item) const = 0;
    virtual bool IsPlaceholder(TreeItem item) const = 0;
    // The entry key the item carries (kNoEntryKey: none).
    virtual std::int64_t Key(TreeItem item) const = 0;
    virtual std::u16string Text(TreeItem item) const = 0;
    virtual int Image(TreeItem item) const = 0;
    // Inserts after the last child of `parent`, same normal and selected image, its box ticked
    // or clear. Inserting changes no other item's box: a folder of many children must not
    // cost a recount of its siblings per child.
    virtual TreeItem Insert(TreeItem parent, std::u16string_view text, int image, std::int64_t key,
                            bool checked) = 0;
    // Inserts the placeholder child (kPlaceholderText, kPlaceholderImage, no key, marked).
    virtual TreeItem InsertPlaceholder(TreeItem parent) = 0;
    virtual void Delete(TreeItem item) = 0;
    virtual void SetRed(TreeItem item) = 0;
    // Any non-zero check state (ticked or partial) counts as checked.
    virtual bool IsChecked(TreeItem item) const = 0;
    virtual void SetCheck(TreeItem item, bool checked) = 0;
    // Expands the item and collapses it again, so the tree has opened it once.
    virtual void ExpandAndCollapse(TreeItem item) = 0;
    // Many inserts follow / have ended (the page turns redraw off and on, and repaints).
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// The file list as the controller fills it. Each row carries the tree item it stands for.
class FileList {
public:
    virtual ~FileList() = default;
    virtual void Clear() = 0;
    // `name` in column 0; `texts` fill columns 1 to 5 (times, size, letters); a names-only row
    // passes empty texts.
    virtual void AddRow(std::u16string_view name, const EntryColumnTexts& texts, std::u16string_view sizeText,
                        TreeItem item) = 0;
    // The rows are in (the owner syncs the header box).
    virtual void EndFill() = 0;
};

class LazyTreeController {
public:
    LazyTreeController(LazyTree& tree, FileList& list, IconSource& icons);

    // The finished scan's entries (null: no parser, every notification does nothing), with the
    // parser's rules for the list on expansion and the boxes of inserted children (a child of a
    // ticked or partial folder counts as ticked under FromFolder).
    void SetView(const EntriesView* view, ExpansionList expansionList = ExpansionList::Keep,
                 ChildCheck childCheck = ChildCheck::FromFolder);
    const EntriesView* View() const { return m_view; }

    // The list holds search hits (rows carry entry keys, not tree items).
    bool SearchResultsShown() const { return m_bSearchResultsShown; }
    void SetSearchResultsShown(bool shown) { m_bSearchResultsShown = shown; }

    // A click on an item's label: a folder is opened and its files listed with all columns;
    // a file is listed alone. The item itself is not expanded.
    void OnLabelClick(TreeItem item);
    // TVN_ITEMEXPANDING (also sent when collapsing).
    void OnExpanding(TreeItem item);
    // A double-click: a folder is opened and its files listed by name; for a file the entry
    // key to save is returned (kNoEntryKey otherwise). The tree's own handling then expands
    // or collapses the item.
    std::int64_t OnDoubleClick(TreeItem item);
    // After a scan: each top-level item whose entry has children gets its placeholder.
    void AddTopLevelPlaceholders();
    // A click on a list row's box: `stateImageAtClick` is the row's state image read at the
    // click (1 clear, 2 ticked); the row's tree item takes the new state. Search-hit rows
    // carry no tree item and change nothing.
    void OnListBoxClick(TreeItem rowItem, int stateImageAtClick);

    // Opens `folder`: replaces its placeholder by its children, or inserts them when it has
    // none; nothing when its first child is real. Returns the number of children inserted.
    enum class Opening { LabelClick, Expansion, DoubleClick };
    std::size_t OpenFolder(TreeItem folder, Opening how);

private:
    // The item's entry, when it has one the view knows.
    bool EntryOf(TreeItem item, std::int64_t& key) const;
    void ListFiles(TreeItem folder, bool allColumns);

    LazyTree& m_tree;
    FileList& m_list;
    IconSource& m_icons;
    const EntriesView* m_view = nullptr;
    ExpansionList m_expansionList = ExpansionList::Keep;
    ChildCheck m_childCheck = ChildCheck::FromFolder;
    bool m_bSearchResultsShown = false;
};

}  // namespace vanterra
