// The whole road on the ntfs-e2e fixture, as a user walks it: the program's wizard run in
// this process with scripted prompts and pickers, from the image page through the partition
// search, the volume list and the recovery mode to the scan page, then four folders saved,
// one file saved by a double-click, and Exit. What lands on disk is compared with the rows
// of e2e.expected, which come from the fixture's source tree and sleuthkit.
//
// Runs with TZ=Asia/Kolkata (UTC+5:30 all year), so the list's local times are known.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/wizard/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

const wchar_t* const kSavedFolders[] = {L"Docs", L"Names", L"Deep", L"Comp"};
const RoadDisk kE2eDisk{"ntfs-e2e", "e2e", "ntfs-e2e.vmdk", L"80", L"2048"};

TEST(Road, NtfsFromTheImagePageToSavedFolders) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's "do u want to continue" questions
    const TempFolder temp("road");
    const fs::path& top = temp.Path();
    const fs::path out = top / "out";
    for (const wchar_t* folder : kSavedFolders) {
        fs::create_directories(out / folder);
        run.folders.choices.push_back((out / folder).wstring());
    }

    scan::VolumeScanDlg* scanPage = nullptr;
    auto tree = [&]() -> ui::ResultTree& { return scanPage->m_tree; };
    auto steps = WizardSteps(run, kE2eDisk, IDC_MODE_STANDARD);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the scan",
         [&] {
             scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
             // The top level: sleuthkit's root in record order, deleted entries red, then the
             // parser's own folder for what it cannot place.
             std::vector<std::wstring> expected, found;
             for (const auto& row : FixtureRows("ntfs-e2e", "e2e.expected", "root")) {
                 const std::string& name = row.at(1);
                 expected.push_back(std::wstring(name.begin(), name.end()) + (row.at(2) == "deleted" ? L" (red)" : L""));
             }
             expected.push_back(L"ORPHAN_ENTRY");
             const HTREEITEM root = tree().GetRootItem();
             EXPECT_EQ(tree().GetTreeItemText(root), L"ROOT");
             for (HTREEITEM item = tree().GetChildItem(root); item; item = tree().GetNextSiblingItem(item))
                 found.push_back(tree().GetTreeItemText(item) +
                                 (tree().GetTreeItemColor(item) == ui::ResultTree::kRed ? L" (red)" : L""));
             EXPECT_EQ(found, expected);
             return true;
         }},
        {"Docs listed",
         [&] {
             const HTREEITEM docs = ChildNamed(tree(), tree().GetRootItem(), L"Docs");
             EXPECT_NE(docs, nullptr);
             if (!docs) return true;
             ClickLabel(tree(), docs);
             // The deleted dup.txt follows the live one and is red.
             std::vector<std::wstring> children;
             for (HTREEITEM item = tree().GetChildItem(docs); item; item = tree().GetNextSiblingItem(item))
                 children.push_back(tree().GetTreeItemText(item) +
                                    (tree().GetTreeItemColor(item) == ui::ResultTree::kRed ? L" (red)" : L""));
             const std::vector<std::wstring> expectedChildren = {L"ads.txt", L"frag.bin", L"small.txt",
                                                                 L"sparse.bin", L"Big", L"Nested",
                                                                 L"dup.txt", L"dup.txt (red)"};
             EXPECT_EQ(children, expectedChildren);
             // The file rows, small.txt with its time in India (11:06 UTC).
             ui::CCheckListCtrl& list = scanPage->m_list;
             std::vector<std::wstring> rows;
             std::wstring smallModified;
             for (int row = 0; row < list.Count(); ++row) {
                 rows.push_back(list.ItemText(row, 0));
                 if (list.ItemText(row, 0) == L"small.txt") smallModified = list.ItemText(row, 3);
             }
             const std::vector<std::wstring> expectedRows = {L"ads.txt", L"frag.bin", L"small.txt",
                                                             L"sparse.bin", L"dup.txt", L"dup.txt"};
             EXPECT_EQ(rows, expectedRows);
             EXPECT_EQ(smallModified, L"03/04/2021  04:36 PM");
             // Opened in the tree too, so the picture shows the deleted dup.txt in red.
             tree().ExpandTreeItem(docs, TVE_EXPAND);
             EXPECT_EQ(list.Count(), static_cast<int>(expectedRows.size()));
             EXPECT_TRUE(CaptureScreenshot(scanPage->Handle(), L"page_139_volume_scan_docs"));
             return true;
         }},
        {"four folders saved",
         [&] {
             for (const wchar_t* name : kSavedFolders) {
                 const HTREEITEM folder = ChildNamed(tree(), tree().GetRootItem(), name);
                 EXPECT_NE(folder, nullptr) << name;
                 if (!folder) continue;
                 TreeView_SelectItem(tree().Handle(), folder);
                 PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             }
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 4);
             return true;
         }},
        {"small.txt saved by a double-click",
         [&] {
             const HTREEITEM docs = ChildNamed(tree(), tree().GetRootItem(), L"Docs");
             const HTREEITEM small = docs ? ChildNamed(tree(), docs, L"small.txt") : nullptr;
             EXPECT_NE(small, nullptr);
             if (small) ClickLabel(tree(), small, true);
             return true;
         }},
        {"Exit",
         [&] {
             SendMessageW(scanPage->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                          reinterpret_cast<LPARAM>(GetDlgItem(scanPage->Handle(), IDOK)));
             return true;
         }},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));

    // Four folders chosen, none asked for by the double-click.
    EXPECT_EQ(run.folders.titles.size(), 4u);

    // Exactly the expected tree: nothing beside out, no stream file, the deleted copy, the
    // deep path, bytes and times.
    std::set<std::string> beside;
    for (const auto& path : PathsUnder(top))
        if (path.rfind("out/", 0) != 0 && path != "out") beside.insert(path);
    EXPECT_TRUE(beside.empty()) << beside.size() << " paths outside out, e.g. " << *beside.begin();
    ExpectSavedTreeAsExpected(out);
}

TEST(Road, DeepModeHuntsTheWholeVolume) {
    PageHarness run;
    scan::VolumeScanDlg* scanPage = nullptr;
    auto steps = WizardSteps(run, kE2eDisk, IDC_MODE_DEEP);
    steps.push_back({"the end of the hunt", [&] {
                         scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
                         if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
                         EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
                         // Records in disk order, each file under the last folder before it:
                         // both copies of dup.txt are found, the deleted one red.
                         int live = 0, deleted = 0;
                         ui::ResultTree& tree = scanPage->m_tree;
                         std::vector<HTREEITEM> stack{tree.GetRootItem()};
                         while (!stack.empty()) {
                             const HTREEITEM item = stack.back();
                             stack.pop_back();
                             tree.ExpandTreeItem(item, TVE_EXPAND);
                             for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
                                 if (tree.GetTreeItemText(child) == L"dup.txt")
                                     ++(tree.GetTreeItemColor(child) == ui::ResultTree::kRed ? deleted : live);
                                 stack.push_back(child);
                             }
                         }
                         EXPECT_EQ(live, 1);
                         EXPECT_EQ(deleted, 1);
                         SendMessageW(scanPage->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                      reinterpret_cast<LPARAM>(GetDlgItem(scanPage->Handle(), IDOK)));
                         return true;
                     }});
    RunRoad(run, std::move(steps));
}

}  // namespace
}  // namespace vanterra::test
