// The volume-scan page on a file system that joins with one registry row (the tests' fake
// parser): it scans, lists, expands and saves as its own traits say, and a mode it has no scan
// for starts no worker.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/res/VolumeScanIds.h"
#include "tests/support/FakeParser.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

TEST(PageScanFakeFileSystem, ScansListsExpandsAndSavesWithItsOwnTraits) {
    const test::FakeParserRow row;
    ScanPageRun scan;
    VolumeScanDlg* page = scan.Open(scan.Owner(test::FakeParser::kName, 1));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ASSERT_NE(dynamic_cast<test::FakeParser*>(page->ActiveParser()), nullptr);
    // Its own end: a plain box, the root expanded, no recycle-bin pass.
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(scan.run.prompts.boxes[0].text, L"fake done..");
    EXPECT_EQ(scan.Status(), L"Processing done...");
    EXPECT_EQ(page->m_bScanRunning, 0);
    ui::ResultTree& tree = page->m_tree;
    EXPECT_NE(TreeView_GetItemState(tree.Handle(), tree.GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED, 0u);

    // A label click lists the folder's files; the deleted one is red.
    const HTREEITEM docs = scan.Child(L"Docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(docs)));
    tree.SetItemCheck(docs, true);
    scan.ClickLabel(docs);
    ui::CCheckListCtrl& list = page->m_list;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemText(0, 0), L"a.txt");
    EXPECT_EQ(list.ItemText(1, 4), L"size 3");
    EXPECT_EQ(tree.GetTreeItemColor(scan.Child(L"gone.txt", docs)), ui::ResultTree::kRed);
    // Its children come in clear whatever the folder's box, and an expansion empties the list.
    EXPECT_EQ(tree.GetItemCheck(scan.Child(L"a.txt", docs)), ui::ResultTree::kUnchecked);
    const HTREEITEM sub = scan.Child(L"Sub", docs);
    ASSERT_NE(sub, nullptr);
    tree.ExpandTreeItem(sub, TVE_EXPAND);
    EXPECT_NE(scan.Child(L"b.txt", sub), nullptr);
    EXPECT_EQ(list.Count(), 0);

    // Save writes the folder's tree; a double-click says where the file went.
    TempFolder out("scan-fake");
    scan.ClickLabel(docs);
    scan.run.folders.choices.push_back(out.Wide());
    scan.run.prompts.answers[L"number of files found inside this folder = 3 .do u want to continue dumping these files..?"] = true;
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    EXPECT_EQ(scan.run.prompts.Texts().back(), L"Saving process done");
    EXPECT_EQ(FileText(out.Path() / "a.txt"), "alpha");
    EXPECT_EQ(FileText(out.Path() / "gone.txt"), "was");
    EXPECT_EQ(FileText(out.Path() / "Sub" / "b.txt"), "beta");
    std::filesystem::remove(out.Path() / "a.txt");
    scan.run.prompts.boxes.clear();
    scan.DoubleClickLabel(scan.Child(L"a.txt", docs));
    EXPECT_EQ(FileText(out.Path() / "a.txt"), "alpha");
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_TRUE(scan.run.prompts.boxes[0].text.starts_with(L"file is dumped in path  :  ")) << scan.run.prompts.boxes[0].text;
    scan.Close();
}

TEST(PageScanFakeFileSystem, AModeWithNoScanMakesTheParserAndStartsNoWorker) {
    const test::FakeParserRow row;
    ScanPageRun scan;
    VolumeScanDlg* page = scan.Open(scan.Owner(test::FakeParser::kName, 2));
    ASSERT_NE(page, nullptr);
    PumpPending();
    EXPECT_NE(page->ActiveParser(), nullptr);
    EXPECT_FALSE(page->JobRunning());
    EXPECT_EQ(scan.Status(), L"fake partition selected....");
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
    scan.Close();
}

}  // namespace
}  // namespace vanterra::test
