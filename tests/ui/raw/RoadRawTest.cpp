// The road to raw recovery, as a user walks it: the program's wizard run in this process with
// scripted prompts and pickers, from the image page through the volume list, where the volume
// is treated as "RAW", to the raw-recovery page's carve and save.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/raw/RawRecoveryDialog.h"
#include "app/res/ImagePageIds.h"
#include "app/res/RawRecoveryIds.h"
#include "app/res/VolumeListIds.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "tests/support/Fixture.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

// Raw recovery on the planted volume at sector 2048 of an MBR disk: the volume list's custom
// settings treat it as "RAW", Parse carves it with the default table beside the program, a
// category lists its files, the ticked root is saved, and the saved files are the planted ones.
TEST(RoadRaw, PlantedFilesFromTheImagePageToSavedFiles) {
    constexpr std::int64_t kVolumeSectors = 131072 + 300;
    constexpr std::int64_t kVolumeStart = 2048 * 512;
    PageHarness run;
    const TempFolder temp("road-raw");
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    run.folders.choices.push_back(out.wstring());
    run.files.choices.push_back(ui::IFilePicker::Choice{WideFixture("raw", "raw-in-mbr", "disk.vmdk"), 1});

    raw::RawRecoveryDialog* rawPage = nullptr;
    const std::vector<std::pair<const char*, RoadDriver::Step>> steps = {
        {"the image page",
         [&] {
             auto* page = PageHarness::Visible<wizard::VhdInputDialog>();
             if (!page) return false;
             PageHarness::Click(page->Handle(), IDC_IMAGE_BROWSE);
             PageHarness::Click(page->Handle(), IDC_IMAGE_NEXT);
             return true;
         }},
        PartitionSearchStep(),
        {"the volume list, treated as RAW",
         [&] {
             auto* page = PageHarness::Visible<wizard::PopulateDriveDlg>();
             if (!page) return false;
             const HWND list = GetDlgItem(page->Handle(), IDC_VOLUMES_LIST);
             if (ListView_GetItemCount(list) < 1) return false;
             LVITEMW item{};
             item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
             SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
             PageHarness::Click(page->Handle(), IDC_VOLUMES_CUSTOM);
             PageHarness::SetText(page->Handle(), IDC_VOLUMES_START, L"2048");
             PageHarness::SetText(page->Handle(), IDC_VOLUMES_END, std::to_wstring(2048 + kVolumeSectors - 1));
             const HWND treat = GetDlgItem(page->Handle(), IDC_VOLUMES_TREAT);
             const LRESULT rawItem = SendMessageW(treat, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(L"RAW"));
             EXPECT_GE(rawItem, 0);
             SendMessageW(treat, CB_SETCURSEL, static_cast<WPARAM>(rawItem), 0);
             PageHarness::Click(page->Handle(), IDC_VOLUMES_NEXT);
             return true;
         }},
        {"Parse",
         [&] {
             rawPage = PageHarness::Visible<raw::RawRecoveryDialog>();
             if (!rawPage) return false;
             PageHarness::Click(rawPage->Handle(), IDC_RAW_PARSE);
             return true;
         }},
        {"the end of the carve",
         [&] {
             if (rawPage->Busy()) return false;
             EXPECT_EQ(run.prompts.Count(L"done.."), 1);
             EXPECT_EQ(PageHarness::Text(rawPage->Handle(), IDC_RAW_STATUS), L"Processing done");
             ui::ResultTree& tree = rawPage->m_tree;
             const HTREEITEM root = tree.GetRootItem();
             const HTREEITEM pictures = tree.GetChildItem(root);
             EXPECT_EQ(tree.GetTreeItemText(pictures).rfind(L"Pictures (", 0), 0u);
             ClickLabel(tree, pictures);
             EXPECT_GT(rawPage->m_list.Count(), 0);
             EXPECT_TRUE(CaptureScreenshot(rawPage->Handle(), L"page_151_raw_recovery"));
             tree.SetItemCheck(root, true);
             PageHarness::Click(rawPage->Handle(), IDC_RAW_SAVE);
             return true;
         }},
        {"the end of the save",
         [&] {
             if (rawPage->Busy()) return false;
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
             ClickExit(rawPage->Handle());
             return true;
         }},
    };
    RunRoad(run, steps);

    // Each planted file is saved under its offset in the volume; those of the types that come
    // out exactly hold the planted bytes.
    std::size_t saved = 0;
    for (const auto& entry : fs::directory_iterator(out)) saved += entry.is_regular_file() ? 1 : 0;
    EXPECT_GE(saved, FixtureRows("raw", "raw-in-mbr.expected", "planted").size());
    for (const auto& row : FixtureRows("raw", "raw-in-mbr.expected", "planted")) {
        const std::string type = row.at(4) == "cut" ? "jpg" : row.at(4) == "docx" ? "zip" : row.at(4);
        const fs::path file = out / (std::to_string(std::stoll(row.at(0)) - kVolumeStart) + "." + type);
        EXPECT_TRUE(fs::exists(file)) << file;
        if (type == "png" || type == "bmp" || type == "wav" || type == "pdf") {
            EXPECT_EQ(Sha256Of(file), row.at(2)) << file;
        }
    }
}

}  // namespace
}  // namespace vanterra::test
