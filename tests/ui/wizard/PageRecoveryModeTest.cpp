// The recovery-mode page: the modes each file system offers, the "Is Drive Formated..?"
// answer, and the pages Next asks for.

#include <gtest/gtest.h>

#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeListIds.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "tests/ui/support/PageHarness.h"

namespace vanterra::test {
namespace {

using wizard::ParceModeNtfsDlg;
using wizard::PopulateDriveDlg;

// Walks the wizard from the image page to the recovery-mode page and checks which modes it shows,
// when the formatted answer resets, and which page Next requests. SetUp opens a disk image and
// clicks through the search page until the volume list is visible; OpenFor then goes from that
// list to the page under test. Both factories for the following pages are replaced by ones that
// log a number in `asked` and return null, so a test can press Next repeatedly on the same page.
class PageRecoveryMode : public ::testing::Test {
protected:
    PageHarness run;
    // Set at the end of SetUp. OpenFor uses it unchecked, which holds because a fatal failure in
    // SetUp keeps the test body from running.
    PopulateDriveDlg* list = nullptr;
    std::vector<int> asked;  // the templates Next asked the factory for

    void SetUp() override {
        run.pages.makeScanPage = [this](ParceModeNtfsDlg&) -> ui::Dialog* {
            asked.push_back(139);
            return nullptr;
        };
        run.pages.makeAdvancedOptionsPage = [this](ParceModeNtfsDlg&) -> ui::Dialog* {
            asked.push_back(153);
            return nullptr;
        };
        run.OpenImagePage();
        run.Browse(WideFixture("parts", "disk", "parts.vmdk"));
        PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
        auto* search = PageHarness::Visible<wizard::DriveParsingModes>();
        ASSERT_NE(search, nullptr);
        PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
        list = PageHarness::Visible<PopulateDriveDlg>();
        ASSERT_NE(list, nullptr);
    }

    // The recovery-mode page for the first volume under the name `fileSystem`.
    ParceModeNtfsDlg* OpenFor(const std::u16string& fileSystem) {
        // The name is overwritten in the list's own data before Next is clicked, so one image
        // serves for every file system name.
        list->m_volumes[0].m_strFileSystem = fileSystem;
        LVITEMW item{};
        // LVM_SETITEMSTATE changes just the bits in stateMask, so both fields get the same flags.
        // Row 0 is selected to match m_volumes[0] above.
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        PageHarness::Click(list->Handle(), IDC_VOLUMES_NEXT);
        return PageHarness::Visible<ParceModeNtfsDlg>();
    }
};

TEST_F(PageRecoveryMode, EachFileSystemOffersItsModes) {
    const struct {
        const char16_t* name;
        // Expected visibility of the three mode buttons: "extX" shows Standard alone, "HFS+" adds
        // Deep but not Advanced. Leading spaces do not matter, as "  fat32" gets the same modes as
        // "fat32", and "Basic data partition" gets all three.
        bool standard, advanced, deep;
    } cases[] = {
        {u"fat32", true, true, false},  {u"FAT16", true, true, false},  {u"fat64", true, true, false},
        {u"exFat", true, true, false},  {u"extX", true, false, false},  {u"HFS+", true, false, true},
        {u"ntfs", true, true, true},    {u"CUSTOM ", true, true, true}, {u"  fat32", true, true, false},
        {u"Basic data partition", true, true, true}, {u"", true, true, true},
    };
    for (const auto& c : cases) {
        // Widens the name unit by unit so that a failure inside the loop reports which file system
        // it belongs to.
        SCOPED_TRACE(std::wstring(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        ParceModeNtfsDlg* page = OpenFor(c.name);
        ASSERT_NE(page, nullptr);
        const HWND hwnd = page->Handle();
        EXPECT_EQ(PageHarness::Shown(hwnd, IDC_MODE_STANDARD), c.standard);
        EXPECT_EQ(PageHarness::Shown(hwnd, IDC_MODE_ADVANCED), c.advanced);
        EXPECT_EQ(PageHarness::Shown(hwnd, IDC_MODE_DEEP), c.deep);
        // Standard is chosen when the page opens, with the Advanced inputs hidden.
        EXPECT_TRUE(PageHarness::Checked(hwnd, IDC_MODE_STANDARD));
        EXPECT_EQ(page->m_nScanMode, 1);
        EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_MODE_COUNT));
        EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_MODE_FORMATTED));
        // The count already holds its default of 3 while its box is hidden.
        EXPECT_EQ(PageHarness::Text(hwnd, IDC_MODE_COUNT), L"3");
        EXPECT_EQ(page->m_volumeInfo.m_strFileSystem, c.name);
        // The next pass starts from the volume list, so this one must end with the list visible
        // again.
        PageHarness::Click(hwnd, IDC_MODE_BACK);
        PumpPending();
        ASSERT_TRUE(IsWindowVisible(list->Handle()));
    }
}

TEST_F(PageRecoveryMode, AdvancedAsksForTheCountAndOnFatWhetherFormatted) {
    ParceModeNtfsDlg* page = OpenFor(u"ntfs");
    ASSERT_NE(page, nullptr);
    PageHarness::Click(page->Handle(), IDC_MODE_ADVANCED);
    EXPECT_TRUE(PageHarness::Shown(page->Handle(), IDC_MODE_COUNT));
    EXPECT_TRUE(PageHarness::Shown(page->Handle(), IDC_MODE_COUNT_LABEL));
    EXPECT_FALSE(PageHarness::Shown(page->Handle(), IDC_MODE_FORMATTED));
    EXPECT_EQ(page->m_nScanMode, 2);
    PageHarness::Click(page->Handle(), IDC_MODE_BACK);
    PumpPending();

    page = OpenFor(u"fat32");
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    PageHarness::Click(hwnd, IDC_MODE_ADVANCED);
    ASSERT_TRUE(PageHarness::Shown(hwnd, IDC_MODE_FORMATTED));
    PageHarness::Click(hwnd, IDC_MODE_FORMATTED);
    // The answer is kept in the application state, not read from the page.
    EXPECT_EQ(run.app.m_bDriveFormatted, 1);
    // Every change of mode forgets the answer.
    PageHarness::Click(hwnd, IDC_MODE_STANDARD);
    EXPECT_EQ(run.app.m_bDriveFormatted, 0);
    PageHarness::Click(hwnd, IDC_MODE_ADVANCED);
    EXPECT_EQ(run.app.m_bDriveFormatted, 0);
    EXPECT_FALSE(PageHarness::Checked(hwnd, IDC_MODE_FORMATTED));
    // Clicking Advanced while it is already the chosen mode also resets the answer to 0.
    PageHarness::Click(hwnd, IDC_MODE_FORMATTED);
    PageHarness::Click(hwnd, IDC_MODE_ADVANCED);
    EXPECT_EQ(run.app.m_bDriveFormatted, 0);
}

TEST_F(PageRecoveryMode, NextAsksForTheScanOrTheAdvancedOptionsPage) {
    ParceModeNtfsDlg* page = OpenFor(u"ntfs");
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    // Drops boxes left from the way here, so the final check covers just the clicks below.
    run.prompts.boxes.clear();
    PageHarness::Click(hwnd, IDC_MODE_NEXT);
    PageHarness::Click(hwnd, IDC_MODE_ADVANCED);
    PageHarness::Click(hwnd, IDC_MODE_NEXT);
    PageHarness::Click(hwnd, IDC_MODE_DEEP);
    PageHarness::Click(hwnd, IDC_MODE_NEXT);
    // In click order: Standard, preselected, asks for 139, Advanced for 153, and Deep for 139
    // again, since it shares the scan page with Standard.
    EXPECT_EQ(asked, (std::vector<int>{139, 153, 139}));
    // No page came: this one stays, unreported.
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(run.prompts.boxes.empty());
}

}  // namespace
}  // namespace vanterra::test
