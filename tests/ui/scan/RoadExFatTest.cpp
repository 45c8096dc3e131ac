// The road on the exfat-disk fixture, as a user walks it: the wizard from the image page to the
// volume list's "FAT64" row, a Standard scan, the tree and the list, a double-click with its box,
// the two live top-level folders saved, and Exit. What lands on disk is compared with the rows of exfat-disk.expected
// (sleuthkit's view of a save of each top-level folder).
//
// Runs with TZ=Asia/Kolkata: exFAT keeps UTC (every set here says so in its offset byte), so
// the saved times are the stored clock whatever the zone, and the list prints it as stored.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "tests/support/Fixture.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

const RoadDisk kExFatDisk{"exfat", "exfat-disk", "exfat-disk.vmdk", L"130", L"2048"};
const wchar_t* const kSavedFolders[] = {L"Dir1", L"Dir2"};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(Road, ExFatFromTheImagePageToSavedFolders) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's "do u want to continue" question
    const TempFolder temp("road-exfat");
    const fs::path out = temp.Path() / "out";
    const fs::path clicked = temp.Path() / "clicked";
    fs::create_directories(clicked);
    // The double-click comes first and asks for its folder; each save asks for its own.
    run.folders.choices.push_back(clicked.wstring());
    for (const wchar_t* folder : kSavedFolders) {
        fs::create_directories(out / folder);
        run.folders.choices.push_back((out / folder).wstring());
    }

    scan::VolumeScanDlg* scanPage = nullptr;
    auto tree = [&]() -> ui::ResultTree& { return scanPage->m_tree; };
    auto steps = WizardSteps(run, kExFatDisk, IDC_MODE_STANDARD);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the scan",
         [&] {
             scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             EXPECT_EQ(scanPage->ActiveParser()->m_volumeInfo.m_strFileSystem, u"FAT64");
             EXPECT_EQ(run.prompts.Count(L"done..."), 1);
             // The top level: sleuthkit's root entries, the deleted ones red.
             std::set<std::wstring> expected;
             for (const auto& row : FixtureRows("exfat", "exfat.expected", "entry"))
                 if (row.at(5).find('/') == std::string::npos)
                     expected.insert(Wide(row.at(5)) + (row.at(1) == "1" ? L" (red)" : L""));
             const HTREEITEM root = tree().GetRootItem();
             EXPECT_EQ(tree().GetTreeItemText(root), L"ROOT");
             const std::vector<std::wstring> found = ChildTexts(tree(), root);
             EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()), expected);
             return true;
         }},
        {"Dir1 listed and opened",
         [&] {
             const HTREEITEM dir1 = ChildNamed(tree(), tree().GetRootItem(), L"Dir1");
             EXPECT_NE(dir1, nullptr);
             if (!dir1) return true;
             ClickLabel(tree(), dir1);
             // Its 80 files in the list, times as stored (no zone applied).
             ui::CCheckListCtrl& list = scanPage->m_list;
             EXPECT_EQ(list.Count(), 80);
             std::wstring modified;
             for (int row = 0; row < list.Count(); ++row)
                 if (list.ItemText(row, 0) == L"entry number 7 in Dir1.txt") modified = list.ItemText(row, 3);
             EXPECT_EQ(modified, L"02/03/2020  04:05 AM");
             tree().ExpandTreeItem(dir1, TVE_EXPAND);
             EXPECT_NE(ChildNamed(tree(), dir1, L"sub"), nullptr);
             EXPECT_EQ(list.Count(), 0);  // an exFAT folder with children empties the list
             return true;
         }},
        {"readme.txt saved by a double-click",
         [&] {
             const HTREEITEM readme = ChildNamed(tree(), tree().GetRootItem(), L"readme.txt");
             EXPECT_NE(readme, nullptr);
             if (readme) ClickLabel(tree(), readme, true);
             const std::wstring written = (clicked / "readme.txt").wstring();
             EXPECT_EQ(run.prompts.Count(L"file is dumped in path  :  " + written + L"   "), 1);
             return true;
         }},
        {"Dir1 and Dir2 saved",
         [&] {
             SaveTopFolders(*scanPage, kSavedFolders);
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 2);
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

    EXPECT_EQ(run.folders.titles.size(), 3u);
    std::ifstream readme(clicked / "readme.txt", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>()), "read me\n");
    // readme.txt's stored clock, 1999-05-06 07:08:08 UTC, in India too.
    readme.close();
    EXPECT_EQ(ModificationTicks(clicked / "readme.txt"), 125704480880000000u);
    ExpectSavedRows(out, "exfat", "exfat-disk.expected");
}

}  // namespace
}  // namespace vanterra::test
