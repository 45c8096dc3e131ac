// The volume-scan page on the "a" volume of the ntfs fixtures (tests/fixtures/README.md), as it
// opens: the parser each file-system name gets, a page without a reader, Advanced mode on the
// parser lent to it, and the page reached through the wizard.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeListIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/RecoveryModeScanOwner.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "engine/fs/ext/ext2Class.h"
#include "engine/fs/ntfs/ntfs.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

// The top level of the "a" volume after a Standard scan: the deleted file red, each folder
// with children holding a placeholder.
void ExpectStandardTopLevel(ScanPageRun& scan) {
    ui::ResultTree& tree = scan.page->m_tree;
    const HTREEITEM dir1 = scan.Child(L"dir1");
    ASSERT_NE(dir1, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(dir1)));
    EXPECT_EQ(tree.GetTreeItemText(tree.GetChildItem(dir1)), L"..DUMY..");
    const HTREEITEM deleted = scan.Child(L"deleted.txt");
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(tree.GetTreeItemColor(deleted), ui::ResultTree::kRed);
    EXPECT_NE(tree.GetTreeItemColor(scan.Child(L"small.txt")), ui::ResultTree::kRed);
}

// ---- opening: the parser each name gets ----

TEST(PageScanOpening, EachFileSystemNameTakesItsPath) {
    // The FAT parsers refuse the NTFS volume with their own box: no caption on FAT32, the
    // title on FAT16.
    constexpr const wchar_t* kNot32 = L"Selected Drive is not in Fat32 Format";
    constexpr const wchar_t* kNot16 = L"Selected Drive is not in Fat16 Format";
    constexpr const wchar_t* kNotExFat = L"Selected Drive is not in exFat Format";
    // The ext parser finds no ext volume on it and says so in a plain box.
    const struct {
        const char16_t* name;
        int mode;
        bool scans;
        const wchar_t* refusal;
        FakePrompts::Kind refusalKind;
        bool ext = false;
    } cases[] = {
        {u"ntfs", 1, true, nullptr, {}},
        {u"NTFS", 1, true, nullptr, {}},
        {u"ntfs", 3, true, nullptr, {}},
        {u"fat32", 1, false, kNot32, FakePrompts::Kind::Plain},
        {u"fat", 1, false, kNot16, FakePrompts::Kind::Information},
        {u"FAT16", 1, false, kNot16, FakePrompts::Kind::Information},
        {u"fat16", 1, false, kNot16, FakePrompts::Kind::Information},
        {u"FAT12", 1, false, nullptr, {}},
        {u"ntfs ", 1, false, nullptr, {}},
        {u"HFS+ ", 1, false, nullptr, {}},
        {u"", 1, false, nullptr, {}},
        {u"extX", 1, true, nullptr, {}, true},
        {u"EXTX", 1, true, nullptr, {}, true},
        {u"exFat", 1, false, kNotExFat, FakePrompts::Kind::Information},
        {u"FAT64", 1, false, kNotExFat, FakePrompts::Kind::Information},
        {u"fat64", 1, false, kNotExFat, FakePrompts::Kind::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToWide(c.name) + L" mode " + std::to_wstring(c.mode));
        ScanPageRun scan;
        const int pagesBefore = wizard::WizardPage::LivePages();
        VolumeScanDlg* page = scan.Open(scan.Owner(c.name, c.mode));
        ASSERT_NE(page, nullptr);
        if (c.ext) {
            ASSERT_TRUE(scan.WaitForScan());
            EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{L"Selected Drive is not in ext Format"});
            EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
            EXPECT_EQ(scan.Status(), L"Processing done...");
            EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
            for (int id : {IDC_SCAN_PROGRESS, IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP})
                EXPECT_FALSE(PageHarness::Shown(scan.hwnd, id)) << id;
            EXPECT_NE(dynamic_cast<ext2Class*>(page->ActiveParser()), nullptr);
            EXPECT_EQ(page->m_tree.GetRootItem(), nullptr);
            EXPECT_EQ(page->m_bScanRunning, 0);
        } else if (c.refusal != nullptr) {
            ASSERT_TRUE(scan.WaitForScan());
            EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{c.refusal});
            EXPECT_EQ(scan.run.prompts.boxes[0].kind, c.refusalKind);
            EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
            EXPECT_EQ(page->m_bScanRunning, 0);
            // The bar and the job's buttons stay as the scan left them.
            for (int id : {IDC_SCAN_PROGRESS, IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP})
                EXPECT_TRUE(PageHarness::Shown(scan.hwnd, id)) << id;
            ui::ResultTree& tree = page->m_tree;
            EXPECT_EQ(tree.GetTreeItemText(tree.GetRootItem()), L"ROOT");
            EXPECT_EQ(tree.GetChildItem(tree.GetRootItem()), nullptr);
        } else if (c.scans) {
            ASSERT_TRUE(scan.WaitForScan());
            EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kCompletedText});
            EXPECT_EQ(scan.Status(), L"Processing done...");
            EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
            for (int id : {IDC_SCAN_PROGRESS, IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP})
                EXPECT_FALSE(PageHarness::Shown(scan.hwnd, id)) << id;
            EXPECT_NE(dynamic_cast<ntfs*>(page->ActiveParser()), nullptr);
            ui::ResultTree& tree = page->m_tree;
            EXPECT_EQ(tree.GetTreeItemText(tree.GetRootItem()), L"ROOT");
            // Deep mode hangs every record under the folder found before it.
            if (c.mode == 1) ExpectStandardTopLevel(scan);
            else EXPECT_NE(tree.GetChildItem(tree.GetRootItem()), nullptr);
        } else {
            PumpPending();
            EXPECT_EQ(scan.run.prompts.boxes.size(), 1u);
            EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{L"not a valid drive."});
            EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
            EXPECT_EQ(scan.Status(), L"Not a valid Drive .Go back");
            EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
            EXPECT_EQ(page->ActiveParser(), nullptr);
            // Nothing runs, so the page is idle: no job buttons, and Save does not wait for a
            // scan (with nothing to save, the picker's folder is not used).
            EXPECT_EQ(page->m_bScanRunning, 0);
            for (int id : {IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP})
                EXPECT_FALSE(PageHarness::Shown(scan.hwnd, id)) << id;
            scan.Command(IDC_SCAN_SAVE);
            EXPECT_EQ(scan.run.prompts.boxes.size(), 2u);
            EXPECT_EQ(scan.run.prompts.Texts().back(), VolumeScanDlg::kSelectOutputFolderText);
        }
        EXPECT_EQ(PageHarness::Text(scan.hwnd, IDC_SCAN_VOLUME_DATA), L"0");
        EXPECT_FALSE(PageHarness::Shown(scan.hwnd, IDC_SCAN_OUTPUT_FOLDER));
        scan.Close();
        EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore) << "a page outlived its window";
    }
}

TEST(PageScanOpening, WithoutAReaderAsksForARestart) {
    ScanPageRun scan;
    auto owner = scan.Owner();
    owner->reader = nullptr;
    ASSERT_NE(scan.Open(std::move(owner)), nullptr);
    PumpPending();
    EXPECT_EQ(scan.run.prompts.Texts(),
              std::vector<std::wstring>{L"Please Restart the program to rebegin necessary initialisation..."});
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_FALSE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
    EXPECT_EQ(scan.page->ActiveParser(), nullptr);
    EXPECT_NE(scan.Status(), L"ntfs partition selected....");
    EXPECT_EQ(scan.page->m_bScanRunning, 1);
}

// ---- Advanced mode ----

TEST(PageScanAdvanced, RebuildsFromTheChosenCandidateOnTheBorrowedParser) {
    ntfs borrowed;
    ScanPageRun scan;
    auto owner = scan.Owner(u"ntfs", 2);
    borrowed.m_pReader = scan.reader.get();
    borrowed.m_volumeInfo = owner->volume;
    ASSERT_EQ(borrowed.FindCandidates(scan.reader.get(), 3).lists[0].offsets.size(), 1u);
    owner->borrowed = &borrowed;
    owner->lists.lists[0] = {{L"candidate 0"}, 0};
    owner->lists.lists[1] = {{L"1", L"8", L"64"}, 1};
    ASSERT_NE(scan.Open(std::move(owner)), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    EXPECT_EQ(scan.page->ActiveParser(), &borrowed);
    EXPECT_EQ(scan.page->m_comboSectorsPerCluster.Count(), 3);
    EXPECT_EQ(scan.page->m_comboSectorsPerCluster.CurSel(), 1);
    EXPECT_EQ(scan.page->m_comboHeapOffset.CurSel(), -1);
    const AdvancedChoice choice = scan.page->ReadAdvancedChoice();
    EXPECT_EQ(choice.candidate, 0);
    EXPECT_EQ(choice.sectorsPerCluster, 8);
    EXPECT_EQ(choice.heap, -1);
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kCompletedText});
    // The bar stays after the rebuild; Pause, Resume and Stop go.
    EXPECT_TRUE(PageHarness::Shown(scan.hwnd, IDC_SCAN_PROGRESS));
    for (int id : {IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP}) EXPECT_FALSE(PageHarness::Shown(scan.hwnd, id));
    // One root, the volume's top level under it.
    ui::ResultTree& tree = scan.page->m_tree;
    EXPECT_EQ(tree.GetNextSiblingItem(tree.GetRootItem()), nullptr);
    ExpectStandardTopLevel(scan);

    // The page goes; the parser stays with its owner, no longer wired to the page.
    scan.Close();
    EXPECT_EQ(borrowed.m_pTree, nullptr);
    EXPECT_EQ(borrowed.m_pStatusWnd, nullptr);
    EXPECT_FALSE(borrowed.m_entries.Empty());
}


// ---- reached through the wizard ----

TEST(PageScanRoad, TheRecoveryModePageOpensTheScanOnTheChosenVolume) {
    PageHarness run;
    run.pages.makeScanPage = [&run](wizard::ParceModeNtfsDlg& owner) {
        return scan::MakeScanPage(run.app, run.Svc(), owner);
    };
    run.OpenImagePage();
    run.Browse(WideFixture("parts", "disk", "parts.vmdk"));
    PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
    auto* search = PageHarness::Visible<wizard::DriveParsingModes>();
    ASSERT_NE(search, nullptr);
    PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
    auto* list = PageHarness::Visible<wizard::PopulateDriveDlg>();
    ASSERT_NE(list, nullptr);
    // The NTFS volume at sector 2048.
    int row = -1;
    for (std::size_t i = 0; i < list->m_volumes.size(); ++i)
        if (list->m_volumes[i].m_nStartSector == 2048) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    PageHarness::Click(list->Handle(), IDC_VOLUMES_NEXT);
    auto* mode = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
    ASSERT_NE(mode, nullptr);
    run.prompts.boxes.clear();
    PageHarness::Click(mode->Handle(), IDC_MODE_NEXT);
    auto* page = PageHarness::Visible<VolumeScanDlg>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowVisible(mode->Handle()));
    EXPECT_EQ(page->m_nScanMode, 1);
    ASSERT_TRUE(PumpUntil([page] { return page->m_bScanRunning == 0; }, 60000));
    EXPECT_EQ(run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kCompletedText});
    // The volume as the recovery-mode page had it, read through the application's reader.
    EXPECT_EQ(page->ActiveParser()->m_volumeInfo.m_nStartSector, 2048);
    EXPECT_EQ(page->ActiveParser()->m_pReader, run.app.m_pDiskReader.get());
    ui::ResultTree& tree = page->m_tree;
    bool mft = false;
    for (HTREEITEM child = tree.GetChildItem(tree.GetRootItem()); child; child = tree.GetNextSiblingItem(child))
        mft = mft || tree.GetTreeItemText(child) == L"$MFT";
    EXPECT_TRUE(mft);

    // Back returns to the recovery-mode page.
    const int pagesBefore = wizard::WizardPage::LivePages();
    PageHarness::Click(page->Handle(), IDC_SCAN_BACK);
    PumpPending();
    EXPECT_TRUE(IsWindowVisible(mode->Handle()));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore - 1);
}

}  // namespace
}  // namespace vanterra::test
