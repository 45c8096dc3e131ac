// The road through the wizard's first pages on images of every kind, as a user walks it: the
// program's wizard run in this process with scripted prompts and pickers, from the image page
// to the volume list.

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/ImagePageIds.h"
#include "app/res/VolumeListIds.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "engine/disk/ImageSignature.h"
#include "tests/support/Fixture.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

// The image's kind comes from the file: a text file named .vmdk is named no disk image and
// Next goes nowhere; a VHD and a VDI chosen under the Open dialog's VMDK filter are read as what
// they are, said once, and their volume lists show the disk's FAT16.
TEST(Road, TheFileSaysWhatItIsAndTextIsNoDisk) {
    const std::wstring notImage(kNotDiskImageText.begin(), kNotDiskImageText.end());
    const struct {
        const char* file;
        const wchar_t* notice;
    } images[] = {
        {"kinds.vhd", L"The file is a VHD image, not a sparse VMDK as chosen: it is read as a VHD image."},
        {"kinds.vdi", L"The file is a VDI image, not a sparse VMDK as chosen: it is read as a VDI image."},
    };
    for (const auto& image : images) {
        SCOPED_TRACE(image.file);
        PageHarness run;
        run.files.choices.push_back(ui::IFilePicker::Choice{WideFixture("disk", "kinds", "text.vmdk"), 1});
        run.files.choices.push_back(ui::IFilePicker::Choice{WideFixture("disk", "kinds", image.file), 1});
        const std::vector<std::pair<const char*, RoadDriver::Step>> steps = {
            {"the image page with text",
             [&] {
                 auto* page = PageHarness::Visible<wizard::VhdInputDialog>();
                 if (!page) return false;
                 PageHarness::Click(page->Handle(), IDC_IMAGE_BROWSE);
                 EXPECT_EQ(run.prompts.Count(notImage), 1);
                 PageHarness::Click(page->Handle(), IDC_IMAGE_NEXT);
                 EXPECT_EQ(run.prompts.Count(notImage), 2);
                 EXPECT_EQ(PageHarness::Visible<wizard::DriveParsingModes>(), nullptr);
                 return true;
             }},
            {"the image page with the image",
             [&] {
                 auto* page = PageHarness::Visible<wizard::VhdInputDialog>();
                 if (!page) return false;
                 PageHarness::Click(page->Handle(), IDC_IMAGE_BROWSE);
                 EXPECT_EQ(run.prompts.Count(image.notice), 1);
                 EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_IMAGE_SIZE_UNIT), L"8 MB");
                 PageHarness::Click(page->Handle(), IDC_IMAGE_NEXT);
                 return true;
             }},
            PartitionSearchStep(),
            {"the volume list",
             [&] {
                 auto* page = PageHarness::Visible<wizard::PopulateDriveDlg>();
                 if (!page) return false;
                 const HWND list = GetDlgItem(page->Handle(), IDC_VOLUMES_LIST);
                 EXPECT_EQ(ListView_GetItemCount(list), 1);
                 wchar_t name[32] = {}, start[32] = {};
                 ListView_GetItemText(list, 0, 1, name, 32);
                 ListView_GetItemText(list, 0, 3, start, 32);
                 EXPECT_STREQ(name, L"FAT16");
                 EXPECT_STREQ(start, L"2048");
                 // Said once, on the image page; nothing else was said but the reminder.
                 EXPECT_EQ(run.prompts.Count(image.notice), 1);
                 EXPECT_EQ(run.prompts.boxes.size(), 4u);
                 ClickExit(page->Handle());
                 return true;
             }},
        };
        RunRoad(run, steps);
    }
}

}  // namespace
}  // namespace vanterra::test
