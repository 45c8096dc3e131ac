// The volume-list page on the partitioned test disk: the partition-table rows, the boot-sector
// scan on its worker, the corrections of a chosen volume and where Next leads.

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

using wizard::DriveParsingModes;
using wizard::ParceModeNtfsDlg;
using wizard::PopulateDriveDlg;

// Walks the wizard as a user would: image page, browse to `image`, Next. Returns null if the
// search page does not come up, so callers check the result before clicking on it.
DriveParsingModes* OpenSearchPage(PageHarness& run, const std::wstring& image) {
    run.OpenImagePage();
    run.Browse(image);
    PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
    return PageHarness::Visible<DriveParsingModes>();
}

// Opens the volume list for `image` by the partition table (mode 1) or the boot-sector scan
// (mode 2); a scan is left running unless `waitForScan`.
PopulateDriveDlg* OpenVolumeList(PageHarness& run, const std::wstring& image, int mode, bool gpt = false,
                                 bool waitForScan = true) {
    auto* search = OpenSearchPage(run, image);
    if (!search) return nullptr;
    // Mode 1 needs no click, because the search page starts out on the partition table. Any value
    // other than 2 therefore behaves like mode 1.
    if (mode == 2) PageHarness::Click(search->Handle(), IDC_SEARCH_ADVANCE);
    if (gpt) PageHarness::Click(search->Handle(), IDC_SEARCH_GPT);
    // Emptied just before Next, so that the boxes a test counts are those raised from the opening
    // of the volume list onwards.
    run.prompts.boxes.clear();
    PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
    auto* list = PageHarness::Visible<PopulateDriveDlg>();
    if (list && waitForScan) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the failure is recorded and the page is still returned,
        // possibly with its scan running.
        EXPECT_TRUE(PumpUntil([&] { return !list->ScanRunning(); }, 60000));
        PumpPending();
    }
    return list;
}

HWND ListOf(PopulateDriveDlg& page) { return GetDlgItem(page.Handle(), IDC_VOLUMES_LIST); }

int RowCount(PopulateDriveDlg& page) { return static_cast<int>(SendMessageW(ListOf(page), LVM_GETITEMCOUNT, 0, 0)); }

// Reads the text of one cell through the list control itself, so tests see what the user sees and
// not the page's records. The row travels in wParam and the column in iSubItem. The zeroed buffer
// makes a missing row read as an empty string, and texts longer than 255 characters are cut.
std::wstring Cell(PopulateDriveDlg& page, int row, int column) {
    wchar_t text[256] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 256;
    SendMessageW(ListOf(page), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

// Selects and focuses a row by message instead of a mouse click. The control notifies its parent
// before SendMessageW returns, so the page's reaction to the selection can be checked on the next
// line.
void SelectRow(PopulateDriveDlg& page, int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(ListOf(page), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Widens char by char without any code page conversion, which is right for ASCII such as the
// sector numbers compared here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Compares the list with the mmls rows of a fixture: column 0 must hold the row index counted from
// 0, and column 3 the start sector, which is field 1 of the mmls row. Order matters, as row i is
// compared with fixture row i.
void ExpectRowsAsMmls(PopulateDriveDlg& page, const char* expected) {
    const auto rows = FixtureRows("parts", expected, "mmls");
    // Stops the helper before it reads rows that do not exist. A fatal assertion leaves only this
    // function, so the calling test goes on after it.
    ASSERT_EQ(RowCount(page), static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Cell(page, static_cast<int>(i), 0), std::to_wstring(i));
        EXPECT_EQ(Cell(page, static_cast<int>(i), 3), Wide(rows[i][1])) << i;
    }
}

TEST(PageVolumeList, ThePartitionTableGivesTheRowsInTableOrder) {
    PageHarness run;
    PopulateDriveDlg* page = OpenVolumeList(run, WideFixture("parts", "disk", "parts.vmdk"), 1);
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    ExpectRowsAsMmls(*page, "disk.expected");
    // The first volume covers sectors 2048 to 206847, both included: 204800 sectors of 512 bytes,
    // exactly 100 MB. The three spaces are part of the expected text.
    EXPECT_EQ(Cell(*page, 0, 2), L"100   MB");
    // The custom-volume button, the progress bar and Stop belong to the scan, so a list read from
    // the partition table keeps them hidden.
    EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_VOLUMES_ADD_CUSTOM));
    EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_VOLUMES_PROGRESS));
    EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_VOLUMES_STOP));
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_VOLUMES_CUSTOM));
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_VOLUMES_FILTER));
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_VOLUMES_STATUS), L"Select volume and click next button...");
    EXPECT_TRUE(run.prompts.boxes.empty());
    ASSERT_NE(run.app.m_pDiskReader, nullptr);
    // Three sectors more than 300 MB (614400 sectors), so a total rounded to whole megabytes would
    // not pass.
    EXPECT_EQ(run.app.m_nTotalSectors, 614403u);
}

TEST(PageVolumeList, TheGptVariantLists) {
    PageHarness run;
    PopulateDriveDlg* page = OpenVolumeList(run, WideFixture("parts", "gpt", "gpt.vmdk"), 1, true);
    ASSERT_NE(page, nullptr);
    ExpectRowsAsMmls(*page, "gpt.expected");
}

TEST(PageVolumeList, SelectingARowFillsTheSectorEdits) {
    PageHarness run;
    PopulateDriveDlg* page = OpenVolumeList(run, WideFixture("parts", "disk", "parts.vmdk"), 1);
    ASSERT_NE(page, nullptr);
    SelectRow(*page, 0);
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_VOLUMES_SELECTED), L"0");
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_VOLUMES_START), L"2048");
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_VOLUMES_END), L"206847");

    // The up-down buttons: down adds one, up takes one away.
    NMUPDOWN change{};
    // The notification is built by hand and sent to the page, as the up-down control would do it,
    // so the handler has run by the time each SendMessageW returns.
    change.hdr.hwndFrom = GetDlgItem(page->Handle(), IDC_VOLUMES_START_SPIN);
    change.hdr.idFrom = IDC_VOLUMES_START_SPIN;
    change.hdr.code = UDN_DELTAPOS;
    // The edit moves against the sign of iDelta: -1 takes 2048 to 2049, then +1 sent twice takes
    // it through 2048 to 2047. The last value lies below the row's own start, so the volume's
    // bounds do not limit the edit.
    change.iDelta = -1;
    SendMessageW(page->Handle(), WM_NOTIFY, IDC_VOLUMES_START_SPIN, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_VOLUMES_START), L"2049");
    change.iDelta = 1;
    SendMessageW(page->Handle(), WM_NOTIFY, IDC_VOLUMES_START_SPIN, reinterpret_cast<LPARAM>(&change));
    SendMessageW(page->Handle(), WM_NOTIFY, IDC_VOLUMES_START_SPIN, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_VOLUMES_START), L"2047");
}

// The image page stays alive, hidden, under the later pages; the volume list reads the image
// as it was chosen at Next, whatever the image page's boxes say afterwards.
TEST(PageVolumeList, TheImageIsReadAsChosenAtNext) {
    PageHarness run;
    DriveParsingModes* search = OpenSearchPage(run, WideFixture("parts", "disk", "parts.vmdk"));
    ASSERT_NE(search, nullptr);
    const HWND image = run.ImagePage().Handle();
    CheckDlgButton(image, IDC_IMAGE_IS_DESCRIPTER, BST_CHECKED);
    CheckDlgButton(image, IDC_IMAGE_VMDK_SPLIT, BST_CHECKED);
    SendMessageW(GetDlgItem(image, IDC_IMAGE_EXTENT_TYPE), CB_SETCURSEL, 1, 0);
    // These two assertions show that the image page now really reports a different choice. Without
    // them the checks at the end could pass simply because the boxes had not changed.
    ASSERT_TRUE(run.ImagePage().Choice().m_bIsDescripter);
    ASSERT_EQ(run.ImagePage().Choice().m_strExtentType, u"FLAT");

    run.prompts.boxes.clear();
    PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
    PopulateDriveDlg* page = PageHarness::Visible<PopulateDriveDlg>();
    ASSERT_NE(page, nullptr);
    ExpectRowsAsMmls(*page, "disk.expected");
    EXPECT_TRUE(run.prompts.boxes.empty());
    // The application keeps the choice made at Next, still SPARSE and without a descriptor,
    // although the hidden page now says FLAT with one.
    EXPECT_FALSE(run.app.m_imageChoice.m_bIsDescripter);
    EXPECT_EQ(run.app.m_imageChoice.m_strExtentType, u"SPARSE");
}

TEST(PageVolumeList, TheBootSectorScanRunsOnItsWorker) {
    PageHarness run;
    // The last argument leaves the scan running, so that the disabled buttons can be seen. How far
    // the worker has got by the next lines depends on timing, hence the condition around those
    // checks.
    PopulateDriveDlg* page = OpenVolumeList(run, WideFixture("parts", "disk", "parts.vmdk"), 2, false, false);
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    // While the worker runs, nothing that reads or frees its list can be pressed.
    if (page->ScanRunning()) {
        EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_VOLUMES_BACK));
        EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_VOLUMES_NEXT));
        EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_VOLUMES_FILTER));
        EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_VOLUMES_ADD_CUSTOM));
    }
    // Waits for the Back button rather than for ScanRunning(), because the button shows that the
    // page has dealt with the end of the scan. The worker must then be reported as ended too.
    ASSERT_TRUE(PumpUntil([&] { return PageHarness::Enabled(hwnd, IDC_VOLUMES_BACK); }, 60000));
    EXPECT_FALSE(page->ScanRunning());
    // A lower bound only: the scan may find boot sectors which the partition table does not name.
    // The comparison of starts below runs one way for the same reason.
    EXPECT_GE(RowCount(*page), 3);
    EXPECT_EQ(run.prompts.Count(L"populated partitions...."), 1);
    EXPECT_EQ(run.prompts.boxes.back().kind, FakePrompts::Kind::Plain);
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_VOLUMES_NEXT));
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_VOLUMES_FILTER));
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_VOLUMES_ADD_CUSTOM));
    EXPECT_TRUE(PageHarness::Shown(hwnd, IDC_VOLUMES_ADD_CUSTOM));
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_VOLUMES_STATUS), L"Select volume and click next button...");
    // Every start the partition table names was found by its boot sector.
    std::vector<std::wstring> starts;
    for (int row = 0; row < RowCount(*page); ++row) starts.push_back(Cell(*page, row, 3));
    // (The scan knows NTFS, FAT, exFAT and HFS+ boot sectors; ext has none.)
    for (const auto& mmls : FixtureRows("parts", "disk.expected", "mmls")) {
        // Field 4 is the mmls description. Linux rows are left out, and every other row's start
        // must be among those the scan listed.
        if (mmls[4].find("Linux") == std::string::npos) {
            EXPECT_NE(std::find(starts.begin(), starts.end(), Wide(mmls[1])), starts.end()) << mmls[1];
        }
    }

    // Add Custom Volume appends a "CUSTOM " row and ticks the custom settings.
    const int before = RowCount(*page);
    PageHarness::Click(hwnd, IDC_VOLUMES_ADD_CUSTOM);
    ASSERT_EQ(RowCount(*page), before + 1);
    EXPECT_EQ(Cell(*page, before, 1), L"CUSTOM ");
    EXPECT_TRUE(PageHarness::Checked(hwnd, IDC_VOLUMES_CUSTOM));
    // The record is appended along with the row, so the last row and the last element of m_volumes
    // describe the same volume.
    EXPECT_EQ(page->m_volumes.back().m_strFileSystem, u"CUSTOM ");
}

TEST(PageVolumeList, StopThenBackLeavesOnlyAfterTheWorkerEnded) {
    PageHarness run;
    PopulateDriveDlg* page = OpenVolumeList(run, WideFixture("parts", "disk", "parts.vmdk"), 2, false, false);
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    // Counted while the volume list is alive. One page fewer after Back shows that the list page
    // was destroyed and not merely hidden.
    const int pages = wizard::WizardPage::LivePages();
    if (page->ScanRunning()) {
        PageHarness::Click(hwnd, IDC_VOLUMES_STOP);
        // Stop only asks; Back comes back with the worker's end.
        EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_VOLUMES_BACK));
    }
    ASSERT_TRUE(PumpUntil([&] { return PageHarness::Enabled(hwnd, IDC_VOLUMES_BACK); }, 60000));
    EXPECT_FALSE(page->ScanRunning());
    // From this click on, `page` and `hwnd` must not be used, as the page is gone once the queued
    // messages are dispatched.
    PageHarness::Click(hwnd, IDC_VOLUMES_BACK);
    PumpPending();
    EXPECT_EQ(wizard::WizardPage::LivePages(), pages - 1);
    EXPECT_NE(PageHarness::Visible<DriveParsingModes>(), nullptr);
}

TEST(PageVolumeList, CloseDuringTheScanWaitsForTheWorker) {
    PageHarness run;
    PopulateDriveDlg* page = OpenVolumeList(run, WideFixture("parts", "disk", "parts.vmdk"), 2, false, false);
    ASSERT_NE(page, nullptr);
    run.prompts.answers[wizard::WizardPage::kCloseQuestion] = true;
    // The user reads the question while the scan would run to its end.
    run.prompts.whileAsked = [](const std::wstring&) { PumpUntil([] { return false; }, 500); };
    // Sent, not posted: when the call returns, the whole close has been handled, and the worker
    // must have ended by then.
    SendMessageW(page->Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(page->ScanRunning());
    EXPECT_TRUE(TakeQuit());
    // Neither during the question nor after Yes does the scan's box come.
    EXPECT_EQ(run.prompts.Texts(), std::vector<std::wstring>{wizard::WizardPage::kCloseQuestion});
    // The volume list asks with the information icon.
    bool asked = false;
    for (const auto& box : run.prompts.boxes)
        asked = asked || (box.text == wizard::WizardPage::kCloseQuestion &&
                          box.kind == FakePrompts::Kind::QuestionWithInformationIcon);
    EXPECT_TRUE(asked);
    ASSERT_FALSE(run.urls.opened.empty());
    EXPECT_EQ(run.urls.opened.back().showCommand, SW_SHOWNORMAL);
}

class PageVolumeNext : public ::testing::Test {
protected:
    PageHarness run;
    PopulateDriveDlg* page = nullptr;
    HWND hwnd = nullptr;
    int rawPagesAsked = 0;
    PopulateDriveDlg* rawOwner = nullptr;

    void SetUp() override {
        run.pages.makeRawRecoveryPage = [this](PopulateDriveDlg& owner) -> ui::Dialog* {
            ++rawPagesAsked;
            rawOwner = &owner;
            // With no dialog handed back there is no page to move to, and the volume list stays
            // visible.
            return nullptr;
        };
        page = OpenVolumeList(run, WideFixture("parts", "disk", "parts.vmdk"), 1);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use `page` without
        // checking it again.
        ASSERT_NE(page, nullptr);
        hwnd = page->Handle();
    }
    // Fills in the custom settings. A null `treatAs` leaves the combo box as it stands, so a
    // choice made by an earlier call remains.
    void Custom(const wchar_t* start, const wchar_t* end, const wchar_t* treatAs = nullptr) {
        // A click toggles the box, so it is pressed only while unticked. A second call would
        // otherwise switch the custom settings off.
        if (!PageHarness::Checked(hwnd, IDC_VOLUMES_CUSTOM)) PageHarness::Click(hwnd, IDC_VOLUMES_CUSTOM);
        PageHarness::SetText(hwnd, IDC_VOLUMES_START, start);
        PageHarness::SetText(hwnd, IDC_VOLUMES_END, end);
        // The search starts at the top of the combo box and takes the first entry that begins with
        // the text, ignoring case.
        if (treatAs)
            SendMessageW(GetDlgItem(hwnd, IDC_VOLUMES_TREAT), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(treatAs));
    }
    // Null means that the mode page did not appear, either because Next was refused or because it
    // led to the raw-recovery page. Tests tell the two apart by the boxes and `rawPagesAsked`.
    ParceModeNtfsDlg* Next() {
        PageHarness::Click(hwnd, IDC_VOLUMES_NEXT);
        return PageHarness::Visible<ParceModeNtfsDlg>();
    }
    void BackFrom(ParceModeNtfsDlg* mode) {
        PageHarness::Click(mode->Handle(), IDC_MODE_BACK);
        PumpPending();
    }
};

TEST_F(PageVolumeNext, NoSelectionIsRefused) {
    EXPECT_EQ(Next(), nullptr);
    ASSERT_EQ(run.prompts.boxes.size(), 1u);
    EXPECT_EQ(run.prompts.boxes[0].text, L"please select a valid volume.");
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(PageVolumeNext, TheCustomRangeGivesTheSizeAndBackRestoresTheRow) {
    SelectRow(*page, 0);
    Custom(L"2048", L"206847", L"FAT32");
    ParceModeNtfsDlg* mode = Next();
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(page->m_pSelectedVolume, nullptr);
    // 206847 - 2048 + 1 = 204800 sectors, or 100 MB. The record holds the bare number without a
    // unit, unlike the text in the list.
    EXPECT_EQ(page->m_pSelectedVolume->m_strSize, u"100");
    // The entry chosen as "FAT32" is stored in lower case, whereas "RAW" keeps its capitals.
    // Comparisons with this field have to respect that.
    EXPECT_EQ(page->m_pSelectedVolume->m_strFileSystem, u"fat32");
    EXPECT_EQ(mode->m_volumeInfo.m_strFileSystem, u"fat32");
    EXPECT_EQ(mode->m_nOriginDialogId, 134);
    BackFrom(mode);

    // Equal start and end are accepted. A single sector is far less than a megabyte, so the size
    // comes out as 0.
    Custom(L"4096", L"4096");
    mode = Next();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(page->m_pSelectedVolume->m_strSize, u"0");
    EXPECT_EQ(page->m_pSelectedVolume->m_nStartSector, 4096);
    BackFrom(mode);

    // Custom settings cleared: the record is what its row shows again.
    PageHarness::Click(hwnd, IDC_VOLUMES_CUSTOM);
    mode = Next();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(page->m_pSelectedVolume->m_nStartSector, 2048);
    EXPECT_EQ(page->m_pSelectedVolume->m_strSize, u"100");
    // The earlier "fat32" must not stick to the record: the corrections apply only while the
    // custom box is ticked.
    EXPECT_EQ(page->m_pSelectedVolume->m_strFileSystem, u"NTFS");
}

TEST_F(PageVolumeNext, UnknownIsRefusedUnlessTreatedAsRaw) {
    // Changes the record but not the text in the list, so the refusal shows that Next judges by
    // m_volumes.
    page->m_volumes[2].m_strFileSystem = u"Unknown";
    SelectRow(*page, 2);
    EXPECT_EQ(Next(), nullptr);
    ASSERT_EQ(run.prompts.boxes.size(), 1u);
    EXPECT_EQ(run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(run.prompts.boxes[0].text, L"can not parse unknown volume");
    EXPECT_EQ(rawPagesAsked, 0);

    // "RAW" leads to the raw-recovery page whatever the volume is, and marks the record.
    Custom(L"315392", L"397311", L"RAW");
    EXPECT_EQ(Next(), nullptr);
    EXPECT_EQ(rawPagesAsked, 1);
    EXPECT_EQ(rawOwner, page);
    ASSERT_NE(page->m_pSelectedVolume, nullptr);
    EXPECT_EQ(page->m_pSelectedVolume->m_strFileSystem, u"RAW");
    EXPECT_EQ(page->m_pSelectedVolume->m_nStartSector, 315392);
    EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(PageVolumeNext, FilterEntriesKeepsVolumesThatFollowTheirPredecessor) {
    // Replaces the records without refilling the list, so the single row left afterwards shows
    // that the filter works from m_volumes. Of the starts 63, 64 and 2048 only 64 directly follows
    // the one before it; the first volume has no predecessor and is dropped.
    page->m_volumes = {VolumeInfo(u"ntfs", 0, VolumeInfo::kSizeTextFound, 1, 63),
                       VolumeInfo(u"ntfs", 1, VolumeInfo::kSizeTextFound, 1, 64),
                       VolumeInfo(u"ntfs", 2, VolumeInfo::kSizeTextFound, 1, 2048)};
    PageHarness::Click(hwnd, IDC_VOLUMES_FILTER);
    ASSERT_EQ(RowCount(*page), 1);
    EXPECT_EQ(Cell(*page, 0, 3), L"64");
    // The surviving volume keeps its own number, so after filtering column 0 no longer equals the
    // row index: row 0 shows 1.
    EXPECT_EQ(Cell(*page, 0, 0), L"1");
}

}  // namespace
}  // namespace vanterra::test
