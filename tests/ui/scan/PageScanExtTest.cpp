// The volume-scan page on an ext volume (ext4.img of the ext fixtures): the end the ext parser
// asks for whatever the outcome, its own "ROOT" item with the root's key, Save on "ROOT", and
// the box after a double-click save.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/res/VolumeScanIds.h"
#include "engine/fs/ext/ext2Class.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

// Scans an ext4 image through the page and checks the end of the scan, the tree and what is saved
// from it. Expanded asks the tree control itself for an item's state, which shows whether the root
// was left open. Both tests open the page in scan mode 1 and wait for the scan before they touch
// the tree. The second also saves twice, first the whole volume from "ROOT" and then one file by
// double-click, with the folder and the answer prepared before each action.
bool Expanded(const VolumeScanDlg& page, HTREEITEM item) {
    return (TreeView_GetItemState(page.m_tree.Handle(), item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

TEST(PageScanExt, DoneEndsWithThePlainBoxAndTheRootExpanded) {
    ScanPageRun scan("ext4", "ext4.img", "ext");
    VolumeScanDlg* page = scan.Open(scan.Owner(u"extX", 1));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{L"done.."});
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(scan.Status(), L"Processing done...");
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
    // The four controls belong to a running scan, so none of them may stay once it has ended.
    for (int id : {IDC_SCAN_PROGRESS, IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP})
        EXPECT_FALSE(PageHarness::Shown(scan.hwnd, id)) << id;
    EXPECT_EQ(page->m_bScanRunning, 0);
    // Confirms that the name "extX" led the page to the ext parser, whose own ending the texts
    // above depend on.
    ASSERT_NE(dynamic_cast<ext2Class*>(page->ActiveParser()), nullptr);

    ui::ResultTree& tree = page->m_tree;
    const HTREEITEM root = tree.GetRootItem();
    EXPECT_EQ(tree.GetTreeItemText(root), L"ROOT");
    EXPECT_TRUE(Expanded(*page, root));
    // Folders with children carry a placeholder; an empty one none; the FIFO is not listed.
    const HTREEITEM d1 = scan.Child(L"d1");
    ASSERT_NE(d1, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(d1)));
    ASSERT_NE(scan.Child(L"emptydir"), nullptr);
    EXPECT_EQ(tree.GetChildItem(scan.Child(L"emptydir")), nullptr);
    EXPECT_EQ(scan.Child(L"fifo"), nullptr);
    // The name is written with escapes, so the comparison does not depend on the encoding in which
    // the source is read.
    EXPECT_NE(scan.Child(L"\u00dcn\u00efc\u00f6d\u00e9 \u00f1ame.txt"), nullptr);

    // Opened, the folder lists its files.
    tree.ExpandTreeItem(d1, TVE_EXPAND);
    // Found only after the expansion has replaced the placeholder with the real entries of d1.
    EXPECT_NE(scan.Child(L"k1000.bin", d1), nullptr);
    EXPECT_NE(scan.Child(L"big3m.bin", d1), nullptr);
}

TEST(PageScanExt, SaveOnRootSavesTheVolumeAndADoubleClickSaysWhereTheFileWent) {
    ScanPageRun scan("ext4", "ext4.img", "ext");
    ASSERT_NE(scan.Open(scan.Owner(u"extX", 1)), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ui::ResultTree& tree = scan.page->m_tree;

    TempFolder out("scan-ext-save");
    // Save works on the selected item, so "ROOT" has to be clicked before the command is sent.
    scan.ClickLabel(tree.GetRootItem());
    scan.run.folders.choices.push_back(out.Wide());
    const std::wstring question =
        L"number of files found inside this folder = 310 .do u want to continue dumping these files..?";
    // The answer is stored under the full text of the question, so the count of 310 files must
    // match too for this answer to apply.
    scan.run.prompts.answers[question] = true;
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    // Stops the test before index 1 is read if a box is missing. The exact number is checked
    // further down, where a surplus box is reported without hiding the texts.
    ASSERT_GE(scan.run.prompts.boxes.size(), 2u);
    EXPECT_EQ(scan.run.prompts.boxes[0].text, question);
    EXPECT_EQ(scan.run.prompts.boxes[1].text, L"Saving process done");
    EXPECT_EQ(scan.run.prompts.boxes.size(), 2u);
    EXPECT_EQ(std::filesystem::file_size(out.Path() / "d1" / "big3m.bin"), 3000000u);
    EXPECT_EQ(std::filesystem::file_size(out.Path() / "big" / "f300.txt"), 400u);
    // The root is not saved as a folder of its own: its children go straight into the chosen
    // folder, as the paths above show.
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "ROOT"));

    TempFolder one("scan-ext-dblclick");
    scan.run.prompts.boxes.clear();
    // The target is written into the page's output field here, where the save from "ROOT" took it
    // from the folder prompt.
    scan.page->m_editOutputFolder.SetText(one.Wide());
    scan.DoubleClickLabel(scan.Child(L"readme.txt"));
    const std::wstring written = one.Wide() + L"\\readme.txt";
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{L"file is dumped in path  :  " + written + L"   "});
    EXPECT_EQ(scan.run.prompts.boxes.at(0).kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(std::filesystem::file_size(one.Path() / "readme.txt"), 700u);
}

}  // namespace
}  // namespace vanterra::test
