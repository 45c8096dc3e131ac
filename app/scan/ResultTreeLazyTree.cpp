/*
 * Passes the controller's tree calls on to the result tree control, turning item numbers into
 * handles and UTF-16 text into wide strings, and back. The numbers are the handles themselves, so
 * nothing is looked up and a number is good only while its item exists. BeginUpdate and EndUpdate
 * share a depth count, so brackets may nest and each begin needs its own end.
 */
#include "app/scan/ResultTreeLazyTree.h"

#include <string>

#include "engine/base/Utf16.h"

namespace vanterra::scan {

static_assert(sizeof(TreeItem) >= sizeof(HTREEITEM), "a tree item handle fits the controller's item number");

TreeItem ResultTreeLazyTree::RootItem() const { return FromHandle(m_tree.GetRootItem()); }

TreeItem ResultTreeLazyTree::FirstChild(TreeItem item) const { return FromHandle(m_tree.GetChildItem(ToHandle(item))); }

TreeItem ResultTreeLazyTree::NextSibling(TreeItem item) const {
    return FromHandle(m_tree.GetNextSiblingItem(ToHandle(item)));
}

bool ResultTreeLazyTree::IsPlaceholder(TreeItem item) const { return m_tree.IsPlaceholder(ToHandle(item)); }

std::int64_t ResultTreeLazyTree::Key(TreeItem item) const { return m_tree.GetItemKey(ToHandle(item)); }

std::u16string ResultTreeLazyTree::Text(TreeItem item) const {
    return WideToUtf16(m_tree.GetTreeItemText(ToHandle(item)));
}

int ResultTreeLazyTree::Image(TreeItem item) const { return m_tree.GetItemImage(ToHandle(item)); }

TreeItem ResultTreeLazyTree::Insert(TreeItem parent, std::u16string_view text, int image, std::int64_t key,
                                    bool checked) {
    return FromHandle(m_tree.InsertTreeItemText(Utf16ToWide(text), image, image, ToHandle(parent), key, checked));
}

TreeItem ResultTreeLazyTree::InsertPlaceholder(TreeItem parent) {
    return FromHandle(m_tree.InsertPlaceholder(ToHandle(parent), Utf16ToWide(kPlaceholderText), kPlaceholderImage));
}

void ResultTreeLazyTree::Delete(TreeItem item) { m_tree.DeleteTreeItem(ToHandle(item)); }

void ResultTreeLazyTree::SetRed(TreeItem item) { m_tree.SetTreeItemColor(ToHandle(item), ui::ResultTree::kRed); }

// Every state other than kUnchecked counts as checked.
bool ResultTreeLazyTree::IsChecked(TreeItem item) const {
    return m_tree.GetItemCheck(ToHandle(item)) != ui::ResultTree::kUnchecked;
}

void ResultTreeLazyTree::SetCheck(TreeItem item, bool checked) { m_tree.SetItemCheck(ToHandle(item), checked); }

void ResultTreeLazyTree::ExpandAndCollapse(TreeItem item) {
    m_tree.ExpandTreeItem(ToHandle(item), TVE_EXPAND);
    m_tree.ExpandTreeItem(ToHandle(item), TVE_COLLAPSE);
}

void ResultTreeLazyTree::BeginUpdate() {
    if (m_updateDepth++ == 0) m_tree.SetRedraw(false);
}

void ResultTreeLazyTree::EndUpdate() {
    // An end without a begin is ignored, so the depth cannot go below 0. With two nested begins
    // the first end takes it from 2 to 1 and returns; the second reaches 0 and repaints.
    if (m_updateDepth == 0 || --m_updateDepth != 0) return;
    m_tree.SetRedraw(true);
    // Paints at once instead of waiting for the message loop to get to the paint message.
    UpdateWindow(m_tree.Handle());
}

}  // namespace vanterra::scan
