#pragma once

#include <windows.h>
#include <commctrl.h>


#include "app/ui/ResultTree.h"
#include "engine/scan/LazyTreeController.h"

namespace vanterra::scan {

// The page's result tree as the lazy-tree controller sees it. Tree items travel as the
// controller's TreeItem numbers: the HTREEITEM value itself.
class ResultTreeLazyTree : public LazyTree {
public:
    explicit ResultTreeLazyTree(ui::ResultTree& tree) : m_tree(tree) {}

    static TreeItem FromHandle(HTREEITEM item) { return reinterpret_cast<TreeItem>(item); }
    static HTREEITEM ToHandle(TreeItem item) { return reinterpret_cast<HTREEITEM>(item); }

    TreeItem RootItem() const override;
    TreeItem FirstChild(TreeItem item) const override;
    TreeItem NextSibling(TreeItem item) const override;
    bool IsPlaceholder(TreeItem item) const override;
    std::int64_t Key(TreeItem item) const override;
    std::u16string Text(TreeItem item) const override;
    int Image(TreeItem item) const override;
    TreeItem Insert(TreeItem parent, std::u16string_view text, int image, std::int64_t key, bool checked) override;
    TreeItem InsertPlaceholder(TreeItem parent) override;
    void Delete(TreeItem item) override;
    void SetRed(TreeItem item) override;
    bool IsChecked(TreeItem item) const override;
    // New children come in with their mark (Insert); this is the smart check of a list tick.
    void SetCheck(TreeItem item, bool checked) override;
    void ExpandAndCollapse(TreeItem item) override;
    // Redraw goes off for the outermost bracket and comes back, with one repaint, at its end.
    void BeginUpdate() override;
    void EndUpdate() override;

private:
    ui::ResultTree& m_tree;
    int m_updateDepth = 0;
};

}  // namespace vanterra::scan
