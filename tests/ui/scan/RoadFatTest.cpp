// The road on the fat-disk fixture (an MBR disk holding a FAT32 and a FAT16 volume, each as
// Windows formats it), as a user walks it: the image page, the FAT32 row of the volume list,
// Standard, the scan page's tree and list, the top-level folders saved and a file saved by a
// double-click; then Back twice, the FAT16 row, and the same again. What lands on disk is
// compared with the rows of each volume's expected file.
//
// Runs with TZ=Asia/Kolkata (UTC+5:30 all year): FAT stores the local clock of the machine that
// wrote it, so every saved file's last-write time is that clock less five and a half hours.

#include <windows.h>
#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "engine/base/Utf16.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kKolkataSeconds = 5 * 3600 + 30 * 60;
const RoadDisk kFat32{"fat", "fat-disk", "fat-disk.vmdk", L"162", L"2048"};
const RoadDisk kFat16{"fat", "fat-disk", "fat-disk.vmdk", L"162", L"133120"};

std::wstring Wide(const std::string& text) { return Utf16ToWide(Utf8ToUtf16(text)); }

// A folder's short name keeps its padding in the tree; sleuthkit shows it without.
std::wstring Shown(std::wstring text) {
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
}

struct VolumeRoad {
    const char* expected;     // the volume's expected file in the fat family
    fs::path out;             // where its top-level folders are saved
    std::vector<std::string> tops;
};

// The steps on one scan page: the end of the scan, docs opened by a label click and by the
// keyboard, every top-level folder saved, a file of docs saved by a double-click, and Back
// twice (or Exit after the last volume).
std::vector<std::pair<const char*, RoadDriver::Step>> ScanSteps(PageHarness& run, VolumeRoad& v, bool last) {
    auto page = [] { return PageHarness::Visible<scan::VolumeScanDlg>(); };
    return {
        {"the end of the scan",
         [&run, &v, page] {
             auto* scanPage = page();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             ui::ResultTree& tree = scanPage->m_tree;
             // The top level in sleuthkit's order, deleted entries red.
             std::vector<std::wstring> expected, found;
             for (const auto& row : FixtureRows("fat", v.expected, "entry"))
                 if (row.at(5).find('/') == std::string::npos)
                     expected.push_back(Wide(row.at(5)) + (row.at(1) == "1" ? L" (red)" : L""));
             for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
                 found.push_back(Shown(tree.GetTreeItemText(item)) +
                                 (tree.GetTreeItemColor(item) == ui::ResultTree::kRed ? L" (red)" : L""));
             EXPECT_EQ(found, expected);
             return true;
         }},
        {"docs opened",
         [page] {
             ui::ResultTree& tree = page()->m_tree;
             const HTREEITEM docs = ChildNamed(tree, tree.GetRootItem(), L"docs       ");
             EXPECT_NE(docs, nullptr);
             if (!docs) return true;
             ClickLabel(tree, docs);
             // The list holds the folder's files with their stored clocks.
             ui::CCheckListCtrl& list = page()->m_list;
             int longNames = 0;
             std::wstring modified;
             for (int row = 0; row < list.Count(); ++row) {
                 longNames += list.ItemText(row, 0).starts_with(L"Long name number ");
                 if (list.ItemText(row, 0) == L"Long name number 0 in docs.txt") modified = list.ItemText(row, 3);
             }
             EXPECT_EQ(longNames, 120);
             EXPECT_EQ(modified, L"11/14/2023  10:13 PM");
             // The keyboard opens it in the tree: its sub-folder shows, and the list empties.
             TreeView_SelectItem(tree.Handle(), docs);
             SendMessageW(tree.Handle(), WM_KEYDOWN, VK_RIGHT, 0);
             EXPECT_NE(ChildNamed(tree, docs, L"sub        "), nullptr);
             EXPECT_EQ(list.Count(), 0);
             return true;
         }},
        {"the folders saved",
         [&run, &v, page] {
             ui::ResultTree& tree = page()->m_tree;
             const int before = run.prompts.Count(L"Saving process done");
             for (const std::string& name : v.tops) {
                 HTREEITEM folder = nullptr;
                 for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
                     if (Shown(tree.GetTreeItemText(item)) == Wide(name)) folder = item;
                 EXPECT_NE(folder, nullptr) << name;
                 if (!folder) continue;
                 TreeView_SelectItem(tree.Handle(), folder);
                 PageHarness::Click(page()->Handle(), IDC_SCAN_SAVE);
             }
             EXPECT_EQ(run.prompts.Count(L"Saving process done") - before, static_cast<int>(v.tops.size()));
             return true;
         }},
        {"a file saved by a double-click",
         [page] {
             ui::ResultTree& tree = page()->m_tree;
             const HTREEITEM docs = ChildNamed(tree, tree.GetRootItem(), L"docs       ");
             const HTREEITEM file = docs ? ChildNamed(tree, docs, L"Long name number 7 in docs.txt") : nullptr;
             EXPECT_NE(file, nullptr);
             if (file) ClickLabel(tree, file, true);
             return true;
         }},
        {last ? "Exit" : "Back twice",
         [page, last] {
             const HWND scanPage = page()->Handle();
             if (last) {
                 ClickExit(scanPage);
                 return true;
             }
             PageHarness::Click(scanPage, IDC_SCAN_BACK);
             auto* mode = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
             EXPECT_NE(mode, nullptr);
             if (mode) PageHarness::Click(mode->Handle(), IDC_MODE_BACK);
             return true;
         }},
    };
}

TEST(Road, FatFromTheImagePageToSavedFolders) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's "do u want to continue" questions
    const TempFolder temp("road-fat");
    VolumeRoad volumes[] = {{"fat32-msdos50.expected", temp.Path() / "fat32", {}},
                            {"fat16-msdos50.expected", temp.Path() / "fat16", {}}};
    for (VolumeRoad& v : volumes) {
        // docs last: the double-click saves into the folder chosen last.
        for (const auto& row : FixtureRows("fat", v.expected, "folder"))
            if (row.at(0) == row.at(1) && row.at(0) != "docs") v.tops.push_back(row.at(0));
        v.tops.push_back("docs");
        for (const std::string& name : v.tops) {
            fs::create_directories(v.out / name);
            run.folders.choices.push_back((v.out / name).wstring());
        }
    }
    auto steps = WizardSteps(run, kFat32, IDC_MODE_STANDARD);
    for (auto& step : ScanSteps(run, volumes[0], false)) steps.push_back(std::move(step));
    for (auto& step : VolumeSteps(kFat16, IDC_MODE_STANDARD)) steps.push_back(std::move(step));
    for (auto& step : ScanSteps(run, volumes[1], true)) steps.push_back(std::move(step));
    RunRoad(run, std::move(steps));

    EXPECT_EQ(run.prompts.Count(L"done..."), 2);
    for (const VolumeRoad& v : volumes) {
        SCOPED_TRACE(v.expected);
        ExpectSavedRows(v.out, "fat", v.expected, {}, kKolkataSeconds);
    }
}

}  // namespace
}  // namespace vanterra::test
