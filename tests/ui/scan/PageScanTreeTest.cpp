// The volume-scan page's tree and list after a scan of the "a" volume of the ntfs fixtures:
// label clicks list a folder, ticks on the list and on the tree's boxes under the mouse, and a
// double-click that saves one file.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/res/VolumeScanIds.h"
#include "tests/ui/support/MouseInput.h"
#include "tests/ui/support/PageScanHarness.h"
#include "tests/ui/support/ScreenCapture.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

// The list row's box, clicked as the mouse does it.
void ClickRowBox(ui::CCheckListCtrl& list, int row) {
    const RECT bounds = list.ItemRect(row, LVIR_BOUNDS);
    for (LONG x = bounds.left; x < bounds.left + 40; ++x) {
        UINT flags = 0;
        const POINT point{x, (bounds.top + bounds.bottom) / 2};
        if (list.HitTest(point, &flags) == row && (flags & LVHT_ONITEM) == LVHT_ONITEMSTATEICON) {
            SendClick(list.Handle(), point, WM_LBUTTONDOWN, WM_LBUTTONUP);
            return;
        }
    }
    ADD_FAILURE() << "no box found on row " << row;
}

TEST(PageScanTree, LabelClickListsTheFolderAndTicksReachTheTree) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ui::ResultTree& tree = scan.page->m_tree;
    ui::CCheckListCtrl& list = scan.page->m_list;
    const HTREEITEM coll = scan.Child(L"coll");
    ASSERT_NE(coll, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        scan.ClickLabel(coll);
        // Children once, however often the label is clicked; a click never expands.
        std::vector<std::wstring> children;
        for (HTREEITEM item = tree.GetChildItem(coll); item; item = tree.GetNextSiblingItem(item))
            children.push_back(tree.GetTreeItemText(item));
        EXPECT_EQ(children.size(), 4u);
        EXPECT_EQ((TreeView_GetItemState(tree.Handle(), coll, TVIS_EXPANDED) & TVIS_EXPANDED), 0u);
        ASSERT_EQ(list.Count(), 4);
        for (int row = 0; row < list.Count(); ++row) {
            const auto item = reinterpret_cast<HTREEITEM>(list.ItemData(row));
            EXPECT_EQ(tree.GetParentItem(item), coll);
            EXPECT_EQ(tree.GetTreeItemText(item), list.ItemText(row, 0));
            EXPECT_EQ(list.ItemText(row, 0), children[static_cast<std::size_t>(row)]);
            EXPECT_FALSE(list.ItemText(row, 3).empty());
            EXPECT_FALSE(list.ItemText(row, 4).empty());
        }
    }
    const HTREEITEM deleted = scan.Child(L"dup.txt", coll);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(tree.GetTreeItemColor(deleted), ui::ResultTree::kRed);
    EXPECT_NE(tree.GetTreeItemColor(scan.Child(L"DUP.TXT", coll)), ui::ResultTree::kRed);
    EXPECT_TRUE(CaptureScreenshot(scan.hwnd, L"page-scan"));

    // A tick on a row's box ticks the file's tree item, and a second one clears it.
    const auto rowItem = reinterpret_cast<HTREEITEM>(list.ItemData(1));
    ClickRowBox(list, 1);
    PumpPending();
    EXPECT_EQ(list.StateImage(1), 2);
    EXPECT_EQ(tree.GetItemCheck(rowItem), ui::ResultTree::kChecked);
    ClickRowBox(list, 1);
    PumpPending();
    EXPECT_EQ(list.StateImage(1), 1);
    EXPECT_EQ(tree.GetItemCheck(rowItem), ui::ResultTree::kUnchecked);

    // Expanding another folder inserts its children and leaves the list as it is; children
    // of a ticked folder come in ticked.
    const HTREEITEM dir1 = scan.Child(L"dir1");
    tree.SetItemCheck(dir1, true);
    tree.ExpandTreeItem(dir1, TVE_EXPAND);
    const HTREEITEM sub = scan.Child(L"sub", dir1);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(sub)));
    EXPECT_EQ(list.Count(), 4);
    for (HTREEITEM child : {sub, scan.Child(L"a.txt", dir1)}) EXPECT_EQ(tree.GetItemCheck(child), ui::ResultTree::kChecked);
    EXPECT_EQ(tree.GetItemCheck(dir1), ui::ResultTree::kChecked);
    EXPECT_EQ(tree.GetItemCheck(tree.GetRootItem()), ui::ResultTree::kPartial);
    // Under a clear folder they come in clear.
    const HTREEITEM cdir = scan.Child(L"cdir");
    tree.ExpandTreeItem(cdir, TVE_EXPAND);
    ASSERT_NE(scan.Child(L"comp.txt", cdir), nullptr);
    EXPECT_EQ(tree.GetItemCheck(scan.Child(L"comp.txt", cdir)), ui::ResultTree::kUnchecked);
    // The volume root carries no entry: its click changes nothing.
    scan.ClickLabel(tree.GetRootItem());
    EXPECT_EQ(list.Count(), 4);
}

// The tree's boxes under the mouse: a click ticks or clears the item and everything inserted
// below it, its parents follow, a folder's children come in as the folder is, and a quick
// double-click on a file's box is two ticks, not the double-click that saves the file.
TEST(PageScanTree, MouseTicksFollowDownAndUpAndADoubleClickOnABoxSavesNothing) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ui::ResultTree& tree = scan.page->m_tree;
    constexpr int C = ui::ResultTree::kUnchecked, T = ui::ResultTree::kChecked, P = ui::ResultTree::kPartial;
    const HTREEITEM root = tree.GetRootItem();
    const HTREEITEM dir1 = scan.Child(L"dir1");
    const HTREEITEM small = scan.Child(L"small.txt");
    ASSERT_TRUE(root && dir1 && small);
    scan.run.prompts.boxes.clear();

    ASSERT_TRUE(ClickTreeBox(tree, dir1));
    EXPECT_EQ(tree.GetItemCheck(dir1), T);
    EXPECT_EQ(tree.GetItemCheck(root), P);
    EXPECT_EQ(tree.GetItemCheck(small), C);
    EXPECT_EQ(scan.page->m_list.Count(), 0) << "a box click lists nothing";

    // Opened by a click on its label, the ticked folder's children come in ticked.
    const auto label = tree.ItemRect(dir1, true);
    ASSERT_TRUE(label.has_value());
    ASSERT_TRUE(MouseClick(tree.Handle(), {(label->left + label->right) / 2, (label->top + label->bottom) / 2}));
    const HTREEITEM aTxt = scan.Child(L"a.txt", dir1);
    const HTREEITEM sub = scan.Child(L"sub", dir1);
    ASSERT_TRUE(aTxt && sub);
    EXPECT_EQ(tree.GetItemCheck(aTxt), T);
    EXPECT_EQ(tree.GetItemCheck(sub), T);

    ExpectBoxClicks(tree, {root, dir1, aTxt, sub, small},
                    {
                        {"clear a.txt", aTxt, 1, {P, P, C, T, C}},
                        {"tick a.txt again", aTxt, 1, {P, T, T, T, C}},
                        {"partial root becomes ticked", root, 1, {T, T, T, T, T}},
                        {"clear root", root, 1, {C, C, C, C, C}},
                        {"tick small.txt", small, 1, {P, C, C, C, T}},
                        {"double-click small.txt's box", small, 2, {P, C, C, C, T}},
                    });
    EXPECT_TRUE(scan.run.folders.titles.empty()) << "no save was asked for";
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
}

TEST(PageScanTree, DoubleClickOnAFileSavesItIntoTheOutputFolderOnly) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    const HTREEITEM small = scan.Child(L"small.txt");
    ASSERT_NE(small, nullptr);
    const std::filesystem::path current = std::filesystem::current_path();
    const bool inRootBefore = std::filesystem::exists("C:\\small.txt");
    const bool inCurrentBefore = std::filesystem::exists(current / "small.txt");

    // No output folder yet: the picker comes; cancelled, nothing is written.
    scan.DoubleClickLabel(small);
    EXPECT_EQ(scan.run.folders.titles, std::vector<std::wstring>{VolumeScanDlg::kFolderPickerTitle});
    EXPECT_EQ(scan.run.prompts.Texts().back(), L"select output folder");
    EXPECT_EQ(scan.run.prompts.boxes.back().kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(std::filesystem::exists("C:\\small.txt"), inRootBefore);
    EXPECT_EQ(std::filesystem::exists(current / "small.txt"), inCurrentBefore);

    // With a folder chosen the file lands there, and later double-clicks reuse it.
    TempFolder out("scan-dblclick");
    scan.run.folders.choices.push_back(out.Wide());
    scan.run.prompts.boxes.clear();
    scan.DoubleClickLabel(small);
    EXPECT_EQ(FileText(out.Path() / "small.txt"), "hello\n");
    std::filesystem::remove(out.Path() / "small.txt");
    scan.DoubleClickLabel(small);
    EXPECT_EQ(FileText(out.Path() / "small.txt"), "hello\n");
    EXPECT_EQ(scan.run.folders.titles.size(), 2u);
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
}

}  // namespace
}  // namespace vanterra::test
