/*
 * Exercises the control wrappers on a real page. The first test sets values through each wrapper
 * and reads them back, and checks how up-down notifications are told from others. The second fills
 * one page with a tree, a list, buttons, tooltips and a link, asserts little beyond the partial
 * folder, and captures the result.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/ui/CCheckListCtrl.h"
#include "app/ui/ComboBox.h"
#include "app/ui/Edit.h"
#include "app/ui/HelpMenuButton.h"
#include "app/ui/ImageButton.h"
#include "app/ui/LinkButton.h"
#include "app/ui/ProgressBar.h"
#include "app/ui/ResultTree.h"
#include "app/ui/ToolTip.h"
#include "app/ui/UpDown.h"
#include "tests/ui/support/FakePickers.h"
#include "tests/ui/support/ScreenCapture.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

// The thin wrappers over controls the pages make from their templates.
TEST(UiControls, ThinWrappersReadBackWhatTheySet) {
    LayerPage page;
    ASSERT_TRUE(page.Create());

    ui::Edit edit(page.Control(IDC_LAYER_EDIT1));
    edit.SetText(L"100");
    edit.SetReadOnly(true);
    EXPECT_EQ(edit.Text(), L"100");
    // The style comes from the window itself, so the check does not rest on what the wrapper
    // remembers.
    EXPECT_TRUE(GetWindowLongPtrW(edit.Handle(), GWL_STYLE) & ES_READONLY);

    ui::ProgressBar bar(page.Control(IDC_LAYER_PROGRESS));
    bar.SetRange32(0, 5000);
    bar.SetPos(1234);
    EXPECT_EQ(bar.High(), 5000);
    EXPECT_EQ(bar.Pos(), 1234);

    // As a child of the page the combo box is destroyed with the page's window and needs no
    // cleanup.
    const HWND comboWindow = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100,
                                             page.Handle(), nullptr, nullptr, nullptr);
    ui::ComboBox combo(comboWindow);
    combo.AddString(L"NTFS");
    combo.AddString(L"FAT32");
    combo.SetCurSel(1);
    EXPECT_EQ(combo.Count(), 2);
    EXPECT_EQ(combo.CurSel(), 1);
    EXPECT_EQ(combo.ItemText(1), L"FAT32");
    // Index 7 is past the two entries and gives an empty text.
    EXPECT_EQ(combo.ItemText(7), L"");
    combo.ResetContent();
    EXPECT_EQ(combo.Count(), 0);

    NMUPDOWN delta{};
    delta.hdr.code = static_cast<UINT>(UDN_DELTAPOS);
    delta.iDelta = -1;
    // NMUPDOWN begins with its NMHDR, so the header's address is also that of the whole struct.
    // Only the code tells whether that cast is valid.
    ASSERT_NE(ui::UpDown::AsDeltaPos(delta.hdr), nullptr);
    EXPECT_EQ(ui::UpDown::AsDeltaPos(delta.hdr)->iDelta, -1);
    NMHDR other{};
    other.code = static_cast<UINT>(NM_CLICK);
    // A bare NMHDR has no iDelta behind it, so any other code must give null.
    EXPECT_EQ(ui::UpDown::AsDeltaPos(other), nullptr);
}

// The controls as a page shows them (a red item and a partial box in the tree, image buttons,
// a link); kept as a screenshot when the runner asks for them.
TEST(UiControls, TreeAndListDemo) {
    LayerPage page;
    ASSERT_TRUE(page.Create());
    ui::ResultTree tree;
    ASSERT_TRUE(tree.InitTree(page.Control(IDC_LAYER_TREE)));
    const HTREEITEM root = tree.InsertTreeItemText(L"ROOT", 0, 0, TVI_ROOT);
    const HTREEITEM documents = tree.InsertTreeItemText(L"Documents", 0, 0, root);
    const HTREEITEM report = tree.InsertTreeItemText(L"report.docx", 0, 0, documents);
    tree.InsertTreeItemText(L"notes.txt", 0, 0, documents);
    const HTREEITEM deleted = tree.InsertTreeItemText(L"old-budget.xlsx", 0, 0, documents);
    tree.SetTreeItemColor(deleted, ui::ResultTree::kRed);
    const HTREEITEM pictures = tree.InsertTreeItemText(L"Pictures", 0, 0, root);
    // The placeholder gives Pictures a child without naming a real entry.
    tree.InsertPlaceholder(pictures, L"..DUMY..", 1);
    // One ticked file out of three leaves Documents partial, which is checked below.
    tree.SetItemCheck(report, true);
    tree.ExpandTreeItem(root, TVE_EXPAND);
    tree.ExpandTreeItem(documents, TVE_EXPAND);
    EXPECT_EQ(tree.GetItemCheck(documents), ui::ResultTree::kPartial);

    ui::CCheckListCtrl list;
    list.Attach(page.Control(IDC_LAYER_LIST));
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list.InsertColumn(0, L"File(s) List", 100);
    list.InsertColumn(1, L"Size", 80);
    ASSERT_TRUE(list.Init());
    list.SetRedraw(false);
    const wchar_t* names[] = {L"report.docx", L"notes.txt", L"old-budget.xlsx"};
    for (int row = 0; row < 3; ++row) {
        list.InsertItem(row, names[row]);
        list.SetItemText(row, 1, std::to_wstring((row + 1) * 1024) + L" Bytes");
    }
    list.SetRedraw(true);
    list.SetStateImage(0, 2);
    // Rows 1 and 2 are still cleared, so the header ends up cleared too.
    list.SyncHeader();

    ui::ToolTip tips;
    tips.Create(page.Handle());
    ui::ImageButton next;
    next.Attach(page.Control(IDC_LAYER_IMAGEBUTTON));
    next.SetImage(165);
    tips.Add(next.Handle(), L"Next");
    ui::HelpMenuButton help;
    help.Attach(page.Control(IDC_LAYER_HELP));
    help.SetImage(164);
    tips.Add(help.Handle(), L"Help");
    // The opener and the tooltips are declared before the link that is given them, so they are
    // destroyed after it.
    FakeUrlOpener opener;
    ui::LinkButton link;
    link.Init(page.Control(IDC_LAYER_LINK), L"mailto:", L"support@example.com", opener, tips, L"Support email address");

    ShowInFront(page.Handle());
    // The condition is never true, so the wait runs its full time and the controls can paint
    // before the capture.
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(CaptureScreenshot(page.Handle(), L"layer_tree_and_list"));
}

}  // namespace
}  // namespace vanterra::test
