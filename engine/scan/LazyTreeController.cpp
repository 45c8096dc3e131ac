/*
 * Fills a folder tree one level at a time from an entries view and shows a folder's files in a
 * list. A placeholder child marks a folder whose children are not yet inserted; OpenFolder swaps
 * it for the real ones, and the click and expansion handlers call it before they look at the
 * folder's children. ListFiles then reads the tree items rather than the view's child list, so a
 * folder must be opened before it is listed.
 */
#include "engine/scan/LazyTreeController.h"

#include <vector>

namespace vanterra {

LazyTreeController::LazyTreeController(LazyTree& tree, FileList& list, IconSource& icons)
    : m_tree(tree), m_list(list), m_icons(icons) {}

void LazyTreeController::SetView(const EntriesView* view, ExpansionList expansionList, ChildCheck childCheck) {
    m_view = view;
    m_expansionList = expansionList;
    m_childCheck = childCheck;
}

// The key may be written even when the answer is false, so callers use it only after true.
// Placeholders and items without a record are turned away here, as is everything while no view is
// set.
bool LazyTreeController::EntryOf(TreeItem item, std::int64_t& key) const {
    if (m_view == nullptr || item == kNoTreeItem) return false;
    key = m_tree.Key(item);
    return key != kNoEntryKey && m_view->IsRecord(key);
}

// Returns how many children were handed to the tree, or 0 when the item is not a folder or is
// already filled. A folder that proved empty has no child afterwards, so the next opening asks the
// view again.
std::size_t LazyTreeController::OpenFolder(TreeItem folder, Opening how) {
    std::int64_t key = kNoEntryKey;
    if (!EntryOf(folder, key) || !m_view->IsFolder(key)) return 0;
    const TreeItem first = m_tree.FirstChild(folder);
    // A real first child means the children are in already.
    if (first != kNoTreeItem && !m_tree.IsPlaceholder(first)) return 0;

    // Read once: with smart check boxes the folder's own state follows the children inserted.
    const bool checked = m_childCheck == ChildCheck::FromFolder && m_tree.IsChecked(folder);
    const int folderIcon = m_icons.FolderIconIndex();
    std::vector<TreeItem> opened;
    std::size_t inserted = 0;

    m_tree.BeginUpdate();
    // The placeholder goes before the real children arrive; left in place as first child, it would
    // make the next opening insert them all again.
    if (first != kNoTreeItem) m_tree.Delete(first);
    for (const std::int64_t child : m_view->Children(key)) {
        // A child without a name is inserted all the same, so the ones after it are not lost.
        const std::u16string name = m_view->Name(child);
        const bool isFolder = m_view->IsFolder(child);
        const TreeItem item =
            m_tree.Insert(folder, name, isFolder ? folderIcon : m_icons.FileIconIndex(name), child, checked);
        ++inserted;
        if (item == kNoTreeItem) continue;
        if (m_view->IsDeleted(child)) m_tree.SetRed(item);
        // Only a subfolder with children gets a placeholder, so it can be expanded before its
        // contents are read.
        if (isFolder && m_view->HasChildren(child)) {
            m_tree.InsertPlaceholder(item);
            if (how == Opening::DoubleClick) opened.push_back(item);
        }
    }
    m_tree.EndUpdate();

    // Expanding a child makes the tree announce that expansion, which opens the child in turn:
    // that happens once this folder's inserts are done, outside the update bracket above.
    for (const TreeItem item : opened) m_tree.ExpandAndCollapse(item);
    return inserted;
}

// With allColumns, files are told apart by their entry and get times and size. Without it, any
// child whose image differs from the folder icon counts as a file, and its row has a name only.
// Each row carries its tree item, which OnListBoxClick needs.
void LazyTreeController::ListFiles(TreeItem folder, bool allColumns) {
    m_list.Clear();
    m_bSearchResultsShown = false;
    const int folderIcon = allColumns ? 0 : m_icons.FolderIconIndex();
    for (TreeItem child = m_tree.FirstChild(folder); child != kNoTreeItem; child = m_tree.NextSibling(child)) {
        if (allColumns) {
            std::int64_t key = kNoEntryKey;
            if (!EntryOf(child, key) || m_view->IsFolder(key)) continue;
            m_list.AddRow(m_tree.Text(child), m_view->GetTimesText(key), m_view->GetSizeText(key), child);
        } else if (m_tree.Image(child) != folderIcon) {
            m_list.AddRow(m_tree.Text(child), EntryColumnTexts{}, std::u16string_view(), child);
        }
    }
    m_list.EndFill();
}

void LazyTreeController::OnLabelClick(TreeItem item) {
    std::int64_t key = kNoEntryKey;
    if (!EntryOf(item, key)) return;
    if (m_view->IsFolder(key)) {
        OpenFolder(item, Opening::LabelClick);
        // An empty folder leaves the list showing what it showed.
        if (m_tree.FirstChild(item) != kNoTreeItem) ListFiles(item, true);
        return;
    }
    // A clicked file replaces the whole list with its own single row.
    m_list.Clear();
    m_bSearchResultsShown = false;
    m_list.AddRow(m_tree.Text(item), m_view->GetTimesText(key), m_view->GetSizeText(key), item);
    m_list.EndFill();
}

void LazyTreeController::OnExpanding(TreeItem item) {
    std::int64_t key = kNoEntryKey;
    if (!EntryOf(item, key) || !m_view->IsFolder(key)) return;
    OpenFolder(item, Opening::Expansion);
    // Under ClearWhenChildren, a folder that turns out empty leaves the list as it was.
    if (m_expansionList == ExpansionList::ClearWhenChildren && m_tree.FirstChild(item) != kNoTreeItem) {
        m_list.Clear();
        m_list.EndFill();
    }
}

// Hands back the key of a double-clicked file for the caller to act on; a folder is opened and
// listed here and gives kNoEntryKey.
std::int64_t LazyTreeController::OnDoubleClick(TreeItem item) {
    std::int64_t key = kNoEntryKey;
    if (!EntryOf(item, key)) return kNoEntryKey;
    if (!m_view->IsFolder(key)) return key;
    OpenFolder(item, Opening::DoubleClick);
    if (m_tree.FirstChild(item) != kNoTreeItem) ListFiles(item, false);
    return kNoEntryKey;
}

void LazyTreeController::AddTopLevelPlaceholders() {
    if (m_view == nullptr) return;
    const TreeItem root = m_tree.RootItem();
    if (root == kNoTreeItem) return;
    m_tree.BeginUpdate();
    for (TreeItem item = m_tree.FirstChild(root); item != kNoTreeItem; item = m_tree.NextSibling(item)) {
        std::int64_t key = kNoEntryKey;
        // Items that already have a child are passed over, so a repeated call adds no second
        // placeholder and leaves filled folders alone.
        if (EntryOf(item, key) && m_tree.FirstChild(item) == kNoTreeItem && m_view->HasChildren(key))
            m_tree.InsertPlaceholder(item);
    }
    m_tree.EndUpdate();
}

void LazyTreeController::OnListBoxClick(TreeItem rowItem, int stateImageAtClick) {
    // Search hits carry entry keys, not tree items.
    if (m_bSearchResultsShown || rowItem == kNoTreeItem) return;
    // State image 1 checks the tree item; any other value, such as 2, clears it.
    m_tree.SetCheck(rowItem, stateImageAtClick == 1);
}

}  // namespace vanterra
