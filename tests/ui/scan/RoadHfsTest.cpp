// The road on the hfsplus family's GPT disk, as a user walks it: the program's wizard run in
// this process with scripted prompts and pickers, from the image page to the scan page on the
// HFS+ volume in Standard, then Back and Deep, and a folder saved.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

const RoadDisk kHfsDisk{"hfsplus", "hfs", "hfs-disk.vmdk", L"24", L"2048", L"HFS+", true};

// The HFS+ volume of a GPT disk: Standard reads the catalog, where a freed leaf's old.txt is
// gone; Back, then Deep finds it; names/ is saved and compared with hfs.expected.
TEST(Road, HfsStandardThenDeepFindsTheFreedFile) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's question
    const TempFolder temp("road-hfs");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out / "names");
    run.folders.choices.push_back((out / "names").wstring());

    scan::VolumeScanDlg* scanPage = nullptr;
    auto topNames = [&] {
        std::vector<std::wstring> names;
        ui::ResultTree& tree = scanPage->m_tree;
        for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
            names.push_back(tree.GetTreeItemText(item));
        return names;
    };
    auto scanEnded = [&] {
        scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
        return scanPage && !scanPage->m_bScanRunning && !scanPage->JobRunning();
    };
    auto steps = WizardSteps(run, kHfsDisk, IDC_MODE_STANDARD);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the standard scan",
         [&] {
             if (!scanEnded()) return false;
             EXPECT_EQ(PageHarness::Text(scanPage->Handle(), IDC_SCAN_STATUS), L"Scanning process Done.");
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 0);
             const std::vector<std::wstring> expected = {L"a5000.bin", L"big3m.bin", L"deep", L"empty.txt", L"names"};
             EXPECT_EQ(topNames(), expected);
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
             return true;
         }},
        {"the recovery mode, Deep",
         [&] {
             auto* page = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
             if (!page) return false;
             PageHarness::Click(page->Handle(), IDC_MODE_DEEP);
             PageHarness::Click(page->Handle(), IDC_MODE_NEXT);
             return true;
         }},
        {"the end of the deep scan, names saved, Exit",
         [&] {
             if (!scanEnded()) return false;
             EXPECT_EQ(PageHarness::Text(scanPage->Handle(), IDC_SCAN_STATUS), L"Scanning process Done.");
             const std::vector<std::wstring> expected = {L"a5000.bin", L"big3m.bin", L"deep", L"empty.txt", L"names",
                                                         L"old.txt"};
             EXPECT_EQ(topNames(), expected);
             ui::ResultTree& tree = scanPage->m_tree;
             const HTREEITEM names = ChildNamed(tree, tree.GetRootItem(), L"names");
             EXPECT_NE(names, nullptr);
             if (names) {
                 TreeView_SelectItem(tree.Handle(), names);
                 PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             }
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
             ClickExit(scanPage->Handle());
             return true;
         }},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));
    ExpectSavedRows(out, "hfsplus", "hfs.expected", [](const SavedRow& row) { return row.top == "names"; });
}

}  // namespace
}  // namespace vanterra::test
