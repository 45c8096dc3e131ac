// The road on the ext road disk, as a user walks it: the program's wizard run in this process
// with scripted prompts and pickers, from the image page to the scan page on the disk's ext4
// volume, the whole volume saved and one file saved by a double-click.
//
// Runs with TZ=Asia/Kolkata (UTC+5:30 all year), so the list's local times are known.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "tests/support/Fixture.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

const RoadDisk kExtDisk{"ext", "road", "ext-disk.vmdk", L"80", L"2048", L"extX"};

// The ext road disk: the one ext4 volume of an MBR disk, whose tree the expected files give
// (the source tree's files in ext4.expected, the saved folders' bytes and times in
// road.expected). Standard is its only mode; Save on "ROOT" saves the whole volume.
TEST(Road, ExtFromTheVolumeListToTheWholeVolumeSaved) {
    PageHarness run;
    run.prompts.defaultAnswer = true;
    const TempFolder temp("road-ext");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    run.folders.choices.push_back(out.wstring());

    scan::VolumeScanDlg* scanPage = nullptr;
    auto tree = [&]() -> ui::ResultTree& { return scanPage->m_tree; };
    auto steps = WizardSteps(run, kExtDisk, IDC_MODE_STANDARD);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the scan",
         [&] {
             scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             EXPECT_EQ(run.prompts.Count(L"done.."), 1);
             EXPECT_EQ(tree().GetTreeItemText(tree().GetRootItem()), L"ROOT");
             // ROOT's files in the list, readme.txt's time in India (07:08 UTC).
             ClickLabel(tree(), tree().GetRootItem());
             ui::CCheckListCtrl& list = scanPage->m_list;
             std::wstring readmeModified;
             for (int row = 0; row < list.Count(); ++row)
                 if (list.ItemText(row, 0) == L"readme.txt") readmeModified = list.ItemText(row, 3);
             EXPECT_EQ(readmeModified, L"05/06/1999  12:38 PM");
             return true;
         }},
        {"d1 opened",
         [&] {
             const HTREEITEM d1 = ChildNamed(tree(), tree().GetRootItem(), L"d1");
             EXPECT_NE(d1, nullptr);
             if (!d1) return true;
             tree().ExpandTreeItem(d1, TVE_EXPAND);
             EXPECT_NE(ChildNamed(tree(), d1, L"k1000.bin"), nullptr);
             return true;
         }},
        {"ROOT saved",
         [&] {
             TreeView_SelectItem(tree().Handle(), tree().GetRootItem());
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
             return true;
         }},
        {"k1000.bin saved by a double-click",
         [&] {
             const HTREEITEM d1 = ChildNamed(tree(), tree().GetRootItem(), L"d1");
             const HTREEITEM k1000 = d1 ? ChildNamed(tree(), d1, L"k1000.bin") : nullptr;
             EXPECT_NE(k1000, nullptr);
             if (k1000) ClickLabel(tree(), k1000, true);
             EXPECT_EQ(run.prompts.Count(L"file is dumped in path  :  " + (out / "k1000.bin").wstring() + L"   "), 1);
             return true;
         }},
        {"Exit",
         [&] {
             ClickExit(scanPage->Handle());
             return true;
         }},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));
    EXPECT_EQ(run.folders.titles.size(), 1u);

    // The exact path set: the source tree's files (the backslash made safe), the links, the
    // folders, and the double-clicked file beside them.
    std::set<std::string> expected = {"lost+found", "fastlink", "slowlink", "emptydir", "d1", "big", "k1000.bin"};
    for (const auto& row : FixtureRows("ext", "ext4.expected", "source"))
        if (row.at(0) == "src") expected.insert(row.at(3) == "back\\slash.txt" ? "back_slash.txt" : row.at(3));
    EXPECT_EQ(PathsUnder(out), expected);
    for (const auto& row : SavedRows("ext", "road.expected")) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Sha256Of(out / fs::path(row.path)), row.sha256);
        EXPECT_EQ(ModificationTicks(out / fs::path(row.path)), row.mtime);
    }
    EXPECT_EQ(Sha256Of(out / "k1000.bin"), Sha256Of(out / "d1" / "k1000.bin"));
    EXPECT_EQ(ModificationTicks(out / "k1000.bin"), ModificationTicks(out / "d1" / "k1000.bin"));
    EXPECT_EQ(ModificationTicks(out / "readme.txt"), 116444736000000000ull + 925974489ull * 10000000ull);
}

}  // namespace
}  // namespace vanterra::test
