// The volume-scan page on the "a" volume of the ntfs fixtures (tests/fixtures/README.md):
// the parser each file-system name gets, the scan worker with Pause, Stop and Exit, the tree
// and list after a scan, and the saves.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeListIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/RecoveryModeScanOwner.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "engine/base/NumberText.h"
#include "engine/fs/ForwardingEntriesView.h"
#include "engine/fs/ext/ext2Class.h"
#include "engine/fs/ntfs/ntfs.h"
#include "tests/support/FakeParser.h"
#include "tests/ui/support/MouseInput.h"
#include "tests/ui/support/ScreenCapture.h"
#include "tests/ui/wizard/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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


// ---- the worker: Pause, Resume, Stop, Exit, Close, Save while busy ----

TEST(PageScanJob, SaveWhileScanningAsksToWait) {
    ScanPageRun scan;
    scan.source->Close();
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.page->JobRunning());
    EXPECT_EQ(scan.Status(), L"ntfs partition selected....");
    EXPECT_FALSE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
    scan.Command(IDC_SCAN_SAVE);
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kWaitText});
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Information);
    EXPECT_TRUE(scan.run.folders.titles.empty());

    scan.source->Open();
    ASSERT_TRUE(scan.WaitForScan());
    // Once the scan is done Save asks for the folder; a cancel saves nothing.
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    EXPECT_EQ(scan.run.folders.titles, std::vector<std::wstring>{VolumeScanDlg::kFolderPickerTitle});
    EXPECT_EQ(scan.run.folders.owners, std::vector<HWND>{scan.hwnd});
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{L"select output folder"});
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
}

TEST(PageScanJob, PauseHoldsTheWorkerAndStopEndsIt) {
    ScanPageRun scan;
    scan.source->Close();
    // Deep mode: the hunt over the whole volume checks for pause and stop at every step.
    ASSERT_NE(scan.Open(scan.Owner(u"ntfs", 3)), nullptr);
    ASSERT_TRUE(scan.page->JobRunning());
    scan.Command(IDC_SCAN_PAUSE);
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kPauseText);
    // The worker was inside a read when Pause came: what it posts before the pause takes hold
    // must not cover the paused state.
    scan.source->Open();
    PumpUntil([] { return false; }, 300);
    const int reads = scan.source->Reads();
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(scan.source->Reads(), reads) << "the paused worker went on reading";
    EXPECT_TRUE(scan.page->JobRunning());
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kPauseText);

    scan.Command(IDC_SCAN_STOP);
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kStopText);
    ASSERT_TRUE(scan.WaitForScan(20000)) << "Stop did not release the pause";
    // A stopped scan says so, never that it completed.
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kStoppedText});
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kStoppedText);
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));

    // After the end Pause and Resume act on nothing.
    SendMessageW(scan.hwnd, WM_COMMAND, MAKEWPARAM(IDC_SCAN_PAUSE, BN_CLICKED), 0);
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kStoppedText);
    SendMessageW(scan.hwnd, WM_COMMAND, MAKEWPARAM(IDC_SCAN_RESUME, BN_CLICKED), 0);
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kStoppedText);
    EXPECT_FALSE(scan.page->ActiveParser()->m_bStop.Paused());
}

TEST(PageScanJob, PauseThenResumeLetsTheScanFinish) {
    ScanPageRun scan;
    scan.source->Close();
    ASSERT_NE(scan.Open(scan.Owner(u"ntfs", 3)), nullptr);
    scan.Command(IDC_SCAN_PAUSE);
    scan.Command(IDC_SCAN_PAUSE);
    scan.source->Open();
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(scan.page->JobRunning());
    // One Resume undoes any number of Pauses.
    scan.Command(IDC_SCAN_RESUME);
    EXPECT_EQ(scan.Status(), L"Resume button pressed");
    ASSERT_TRUE(scan.WaitForScan());
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kCompletedText});
}

TEST(PageScanJob, ExitDuringAScanWaitsForTheWorker) {
    ScanPageRun scan;
    scan.source->Close();
    const int pagesBefore = wizard::WizardPage::LivePages();
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.page->JobRunning());
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore + 1);
    const HWND hwnd = scan.hwnd;
    g_gateToOpen = scan.source.get();
    SetTimer(nullptr, 0, 200, OpenGateLater);
    // The hidden default button: stop, wait with messages pumped, destroy, quit.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    g_gateToOpen = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore);
    EXPECT_TRUE(TakeQuit());
    EXPECT_GT(scan.source->Reads(), 1) << "the worker never ran on after the gate";
    // Leaving shows no end-of-scan box.
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
    scan.hwnd = nullptr;
    scan.page = nullptr;
}

TEST(PageScanJob, CloseAsksThenOpensTheHomePageAndExits) {
    ScanPageRun scan;
    scan.source->Close();
    const int pagesBefore = wizard::WizardPage::LivePages();
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    const HWND hwnd = scan.hwnd;
    // No: nothing happens.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(scan.run.urls.opened.empty());
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Question);
    EXPECT_EQ(scan.run.prompts.boxes[0].text, L"Do you want to Close Application ?");

    scan.run.prompts.answers[L"Do you want to Close Application ?"] = true;
    g_gateToOpen = scan.source.get();
    SetTimer(nullptr, 0, 200, OpenGateLater);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    g_gateToOpen = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore);
    EXPECT_TRUE(TakeQuit());
    ASSERT_EQ(scan.run.urls.opened.size(), 1u);
    EXPECT_EQ(scan.run.urls.opened[0].url, ui::kBrowserScheme + scan.run.settings.homePage);
    scan.hwnd = nullptr;
    scan.page = nullptr;
}

// While the close question is up the scan waits at its next check and no box comes on top
// of the question; No lets it run to its end, Yes ends the program with no further box.
TEST(PageScanJob, TheCloseQuestionHoldsTheScan) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ScanPageRun scan;
        scan.source->Close();
        ASSERT_NE(scan.Open(scan.Owner(u"ntfs", 3)), nullptr);
        const HWND hwnd = scan.hwnd;
        WhileAsked asked;
        asked.Watch(scan.run.prompts, *scan.source);
        scan.run.prompts.answers[wizard::WizardPage::kCloseQuestion] = yes;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(asked.reads, 0) << "the scan ran on under the question";
        EXPECT_EQ(asked.boxes, 0u);
        if (yes) {
            EXPECT_FALSE(IsWindow(hwnd));
            EXPECT_TRUE(TakeQuit());
            EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{wizard::WizardPage::kCloseQuestion});
            scan.hwnd = nullptr;
            scan.page = nullptr;
            continue;
        }
        ASSERT_TRUE(scan.WaitForScan()) << "No did not resume the scan";
        EXPECT_EQ(scan.run.prompts.Texts(),
                  (std::vector<std::wstring>{wizard::WizardPage::kCloseQuestion, VolumeScanDlg::kCompletedText}));
    }
}

// Whatever the steps of the scan, the bar is full when it ends (Standard and Deep).
TEST(PageScanJob, TheBarEndsFull) {
    for (const int mode : {VolumeScanDlg::kStandardMode, VolumeScanDlg::kDeepMode}) {
        SCOPED_TRACE(mode);
        ScanPageRun scan;
        ASSERT_NE(scan.Open(scan.Owner(u"ntfs", mode)), nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_GT(scan.page->m_progress.High(), 0);
        EXPECT_EQ(scan.page->m_progress.Pos(), scan.page->m_progress.High());
    }
}

TEST(PageScanJob, BackAfterTheScanShowsTheOwnerAndGoes) {
    ScanPageRun scan;
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto made = scan.Owner();
    made->window = owner;
    const int pagesBefore = wizard::WizardPage::LivePages();
    ASSERT_NE(scan.Open(std::move(made)), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    PageHarness::Click(scan.hwnd, IDC_SCAN_BACK);
    PumpPending();
    EXPECT_FALSE(IsWindow(scan.hwnd));
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore);
    scan.hwnd = nullptr;
    scan.page = nullptr;
    DestroyWindow(owner);
}

TEST(PageScanJob, BackWhileTheWorkerRunsGoesWhenItHasEnded) {
    ScanPageRun scan;
    const HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto made = scan.Owner();
    made->window = owner;
    scan.source->Close();
    const int pagesBefore = wizard::WizardPage::LivePages();
    ASSERT_NE(scan.Open(std::move(made)), nullptr);
    const HWND hwnd = scan.hwnd;
    // The button is disabled while the worker runs; the command itself still must not pull
    // the page away under the worker.
    scan.Command(IDC_SCAN_BACK);
    PumpPending();
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(scan.page->ActiveParser()->m_bStop.StopRequested());
    scan.source->Open();
    EXPECT_TRUE(PumpUntil([hwnd] { return !IsWindow(hwnd); }, 20000));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore);
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
    scan.hwnd = nullptr;
    scan.page = nullptr;
    DestroyWindow(owner);
}

// ---- the tree and the list after a scan ----

// The list row's box, clicked as the mouse does it.
void ClickRowBox(ui::CCheckListCtrl& list, int row) {
    const RECT bounds = list.ItemRect(row, LVIR_BOUNDS);
    for (LONG x = bounds.left; x < bounds.left + 40; ++x) {
        UINT flags = 0;
        const POINT point{x, (bounds.top + bounds.bottom) / 2};
        if (list.HitTest(point, &flags) == row && (flags & LVHT_ONITEM) == LVHT_ONITEMSTATEICON) {
            SendClick(list.Handle(), point, WM_LBUTTONDOWN, WM_LBUTTONUP);
            return;
        }
    }
    ADD_FAILURE() << "no box found on row " << row;
}

TEST(PageScanTree, LabelClickListsTheFolderAndTicksReachTheTree) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ui::ResultTree& tree = scan.page->m_tree;
    ui::CCheckListCtrl& list = scan.page->m_list;
    const HTREEITEM coll = scan.Child(L"coll");
    ASSERT_NE(coll, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        scan.ClickLabel(coll);
        // Children once, however often the label is clicked; a click never expands.
        std::vector<std::wstring> children;
        for (HTREEITEM item = tree.GetChildItem(coll); item; item = tree.GetNextSiblingItem(item))
            children.push_back(tree.GetTreeItemText(item));
        EXPECT_EQ(children.size(), 4u);
        EXPECT_EQ((TreeView_GetItemState(tree.Handle(), coll, TVIS_EXPANDED) & TVIS_EXPANDED), 0u);
        ASSERT_EQ(list.Count(), 4);
        for (int row = 0; row < list.Count(); ++row) {
            const auto item = reinterpret_cast<HTREEITEM>(list.ItemData(row));
            EXPECT_EQ(tree.GetParentItem(item), coll);
            EXPECT_EQ(tree.GetTreeItemText(item), list.ItemText(row, 0));
            EXPECT_EQ(list.ItemText(row, 0), children[static_cast<std::size_t>(row)]);
            EXPECT_FALSE(list.ItemText(row, 3).empty());
            EXPECT_FALSE(list.ItemText(row, 4).empty());
        }
    }
    const HTREEITEM deleted = scan.Child(L"dup.txt", coll);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(tree.GetTreeItemColor(deleted), ui::ResultTree::kRed);
    EXPECT_NE(tree.GetTreeItemColor(scan.Child(L"DUP.TXT", coll)), ui::ResultTree::kRed);
    EXPECT_TRUE(CaptureScreenshot(scan.hwnd, L"page-scan"));

    // A tick on a row's box ticks the file's tree item, and a second one clears it.
    const auto rowItem = reinterpret_cast<HTREEITEM>(list.ItemData(1));
    ClickRowBox(list, 1);
    PumpPending();
    EXPECT_EQ(list.StateImage(1), 2);
    EXPECT_EQ(tree.GetItemCheck(rowItem), ui::ResultTree::kChecked);
    ClickRowBox(list, 1);
    PumpPending();
    EXPECT_EQ(list.StateImage(1), 1);
    EXPECT_EQ(tree.GetItemCheck(rowItem), ui::ResultTree::kUnchecked);

    // Expanding another folder inserts its children and leaves the list as it is; children
    // of a ticked folder come in ticked.
    const HTREEITEM dir1 = scan.Child(L"dir1");
    tree.SetItemCheck(dir1, true);
    tree.ExpandTreeItem(dir1, TVE_EXPAND);
    const HTREEITEM sub = scan.Child(L"sub", dir1);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(sub)));
    EXPECT_EQ(list.Count(), 4);
    for (HTREEITEM child : {sub, scan.Child(L"a.txt", dir1)}) EXPECT_EQ(tree.GetItemCheck(child), ui::ResultTree::kChecked);
    EXPECT_EQ(tree.GetItemCheck(dir1), ui::ResultTree::kChecked);
    EXPECT_EQ(tree.GetItemCheck(tree.GetRootItem()), ui::ResultTree::kPartial);
    // Under a clear folder they come in clear.
    const HTREEITEM cdir = scan.Child(L"cdir");
    tree.ExpandTreeItem(cdir, TVE_EXPAND);
    ASSERT_NE(scan.Child(L"comp.txt", cdir), nullptr);
    EXPECT_EQ(tree.GetItemCheck(scan.Child(L"comp.txt", cdir)), ui::ResultTree::kUnchecked);
    // The volume root carries no entry: its click changes nothing.
    scan.ClickLabel(tree.GetRootItem());
    EXPECT_EQ(list.Count(), 4);
}

// The tree's boxes under the mouse: a click ticks or clears the item and everything inserted
// below it, its parents follow, a folder's children come in as the folder is, and a quick
// double-click on a file's box is two ticks, not the double-click that saves the file.
TEST(PageScanTree, MouseTicksFollowDownAndUpAndADoubleClickOnABoxSavesNothing) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ui::ResultTree& tree = scan.page->m_tree;
    constexpr int C = ui::ResultTree::kUnchecked, T = ui::ResultTree::kChecked, P = ui::ResultTree::kPartial;
    const HTREEITEM root = tree.GetRootItem();
    const HTREEITEM dir1 = scan.Child(L"dir1");
    const HTREEITEM small = scan.Child(L"small.txt");
    ASSERT_TRUE(root && dir1 && small);
    scan.run.prompts.boxes.clear();

    ASSERT_TRUE(ClickTreeBox(tree, dir1));
    EXPECT_EQ(tree.GetItemCheck(dir1), T);
    EXPECT_EQ(tree.GetItemCheck(root), P);
    EXPECT_EQ(tree.GetItemCheck(small), C);
    EXPECT_EQ(scan.page->m_list.Count(), 0) << "a box click lists nothing";

    // Opened by a click on its label, the ticked folder's children come in ticked.
    const auto label = tree.ItemRect(dir1, true);
    ASSERT_TRUE(label.has_value());
    ASSERT_TRUE(MouseClick(tree.Handle(), {(label->left + label->right) / 2, (label->top + label->bottom) / 2}));
    const HTREEITEM aTxt = scan.Child(L"a.txt", dir1);
    const HTREEITEM sub = scan.Child(L"sub", dir1);
    ASSERT_TRUE(aTxt && sub);
    EXPECT_EQ(tree.GetItemCheck(aTxt), T);
    EXPECT_EQ(tree.GetItemCheck(sub), T);

    ExpectBoxClicks(tree, {root, dir1, aTxt, sub, small},
                    {
                        {"clear a.txt", aTxt, 1, {P, P, C, T, C}},
                        {"tick a.txt again", aTxt, 1, {P, T, T, T, C}},
                        {"partial root becomes ticked", root, 1, {T, T, T, T, T}},
                        {"clear root", root, 1, {C, C, C, C, C}},
                        {"tick small.txt", small, 1, {P, C, C, C, T}},
                        {"double-click small.txt's box", small, 2, {P, C, C, C, T}},
                    });
    EXPECT_TRUE(scan.run.folders.titles.empty()) << "no save was asked for";
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
}

TEST(PageScanTree, DoubleClickOnAFileSavesItIntoTheOutputFolderOnly) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    const HTREEITEM small = scan.Child(L"small.txt");
    ASSERT_NE(small, nullptr);
    const std::filesystem::path current = std::filesystem::current_path();
    const bool inRootBefore = std::filesystem::exists("C:\\small.txt");
    const bool inCurrentBefore = std::filesystem::exists(current / "small.txt");

    // No output folder yet: the picker comes; cancelled, nothing is written.
    scan.DoubleClickLabel(small);
    EXPECT_EQ(scan.run.folders.titles, std::vector<std::wstring>{VolumeScanDlg::kFolderPickerTitle});
    EXPECT_EQ(scan.run.prompts.Texts().back(), L"select output folder");
    EXPECT_EQ(scan.run.prompts.boxes.back().kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(std::filesystem::exists("C:\\small.txt"), inRootBefore);
    EXPECT_EQ(std::filesystem::exists(current / "small.txt"), inCurrentBefore);

    // With a folder chosen the file lands there, and later double-clicks reuse it.
    TempFolder out("scan-dblclick");
    scan.run.folders.choices.push_back(out.Wide());
    scan.run.prompts.boxes.clear();
    scan.DoubleClickLabel(small);
    EXPECT_EQ(FileText(out.Path() / "small.txt"), "hello\n");
    std::filesystem::remove(out.Path() / "small.txt");
    scan.DoubleClickLabel(small);
    EXPECT_EQ(FileText(out.Path() / "small.txt"), "hello\n");
    EXPECT_EQ(scan.run.folders.titles.size(), 2u);
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
}

// ---- Save ----

// The parser's entries, except that "a.txt" comes out with unreadable parts written as zeros
// and "b.txt" fails.
class DamagingView final : public ForwardingEntriesView {
public:
    explicit DamagingView(const EntriesView& inner) : ForwardingEntriesView(inner) {}
    DumpResult Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                       std::u16string_view name) const override {
        DumpResult result = Inner().Extract(key, output, folder, name);
        if (Inner().Name(key) == u"a.txt") result.zeroBytes = 4;
        if (Inner().Name(key) == u"b.txt") result.ok = false;
        return result;
    }
};

// dir1 holds a.txt and sub\b.txt (its small_link.txt is a second name of small.txt, which the
// tree shows at the top level).
constexpr wchar_t kDir1Question[] =
    L"number of files found inside this folder = 2 .do u want to continue dumping these files..?";

TEST(PageScanSave, SavesTheFolderAndReportsFilesNotSavedWhole) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    DamagingView damaging(*scan.page->ActiveParser());
    scan.page->UseEntriesView(&damaging);
    const HTREEITEM dir1 = scan.Child(L"dir1");
    ASSERT_NE(dir1, nullptr);
    scan.ClickLabel(dir1);
    ASSERT_EQ(scan.page->m_tree.GetCaretItem(), dir1);

    TempFolder out("scan-save");
    // As the picker gives a shell folder: with a separator at the end.
    scan.run.folders.choices.push_back(out.Wide() + L"\\");
    scan.run.prompts.answers[kDir1Question] = true;
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    const auto& boxes = scan.run.prompts.boxes;
    // One answer at the end: the save ended, and which files did not come out whole.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, FakePrompts::Kind::PlainQuestion);
    EXPECT_EQ(boxes[0].text, kDir1Question);
    EXPECT_EQ(boxes[1].kind, FakePrompts::Kind::Exclamation);
    EXPECT_EQ(boxes[1].text,
              L"Saving process done, but 2 file(s) could not be saved completely (not written, shorter than their "
              L"recorded size, overwritten, or parts that could not be read were written as zeros):\nsub\\b.txt\na.txt");
    // dir1 itself is not made again: its files and sub-folders go straight into the folder.
    EXPECT_EQ(std::filesystem::file_size(out.Path() / "a.txt"), 4u);
    EXPECT_TRUE(std::filesystem::is_regular_file(out.Path() / "sub" / "b.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(out.Path() / "sub"));
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "dir1"));
    // The status says the save has ended, and that not every file came out whole.
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kSaveIncompleteText);
    EXPECT_EQ(scan.page->Tips().TextOf(GetDlgItem(scan.hwnd, IDC_SCAN_STATUS)), scan.Status()) << "where the pointer rests";
    EXPECT_EQ(PageHarness::Text(scan.hwnd, IDC_SCAN_FILE_SIZE), L"");
    EXPECT_EQ(scan.page->m_progress.Pos(), 2);
    EXPECT_EQ(scan.page->m_progress.High(), 2);
}

// The parser's entries, with `files` made-up files in place of the folder `folder`'s own; their
// extraction writes nothing, so a save of many of them measures the page and the walk alone.
class ManyFilesView final : public ForwardingEntriesView {
public:
    ManyFilesView(const EntriesView& inner, std::int64_t folder, std::int64_t files, std::function<void()> onExtract)
        : ForwardingEntriesView(inner), m_folder(folder), m_files(files), m_onExtract(std::move(onExtract)) {}

    static constexpr std::int64_t kFirst = std::int64_t{1} << 40;
    bool IsRecord(std::int64_t key) const override { return Made(key) || Inner().IsRecord(key); }
    std::vector<std::int64_t> Children(std::int64_t key) const override {
        if (key != m_folder) return Made(key) ? std::vector<std::int64_t>{} : Inner().Children(key);
        std::vector<std::int64_t> keys(static_cast<std::size_t>(m_files));
        for (std::int64_t i = 0; i < m_files; ++i) keys[static_cast<std::size_t>(i)] = kFirst + i;
        return keys;
    }
    std::u16string Name(std::int64_t key) const override {
        return Made(key) ? FormatText(u"file%06lld.txt", {key - kFirst}) : Inner().Name(key);
    }
    std::u16string SaveName(std::int64_t key) const override { return Made(key) ? Name(key) : Inner().SaveName(key); }
    bool IsFolder(std::int64_t key) const override { return !Made(key) && Inner().IsFolder(key); }
    bool IsFile(std::int64_t key) const override { return Made(key) || Inner().IsFile(key); }
    std::u16string SavingSizeText(std::int64_t key) const override {
        return Made(key) ? u"1 kb" : Inner().SavingSizeText(key);
    }
    DumpResult Extract(std::int64_t key, OutputFolder& output, const std::u16string& folder,
                       std::u16string_view name) const override {
        if (!Made(key)) return Inner().Extract(key, output, folder, name);
        m_onExtract();
        DumpResult result;
        result.ok = true;
        result.path = folder + u"\\" + std::u16string(name);
        result.bytesWritten = 1024;
        return result;
    }

private:
    bool Made(std::int64_t key) const { return key >= kFirst && key < kFirst + m_files; }
    std::int64_t m_folder;
    std::int64_t m_files;
    std::function<void()> m_onExtract;
};

// The bytes the process's heaps hand out now: what the program keeps, without the heaps'
// own reserve that a working set or commit count would include.
std::int64_t HeapBytesInUse() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    std::int64_t bytes = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        HeapUnlock(heap);
    }
    return bytes;
}

// A save of 20,000 files: the progress bar shows and moves file by file and ends full, and the
// program's memory stays within a few MB of where the save started, not a record per file.
TEST(PageScanSave, ManyFilesMoveTheBarAndKeepMemoryFlat) {
    constexpr std::int64_t kFiles = 20000;
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    EXPECT_FALSE(PageHarness::Shown(scan.hwnd, IDC_SCAN_PROGRESS));
    const HTREEITEM dir1 = scan.Child(L"dir1");
    ASSERT_NE(dir1, nullptr);
    const std::int64_t folder = scan.page->m_tree.GetItemKey(dir1);

    std::int64_t extracted = 0, startBytes = 0, peakBytes = 0;
    std::vector<int> positions;
    bool barHidden = false;
    ManyFilesView many(*scan.page->ActiveParser(), folder, kFiles, [&] {
        if (extracted++ % 500 != 0) return;
        const std::int64_t bytes = HeapBytesInUse();
        if (startBytes == 0) startBytes = bytes;
        peakBytes = std::max(peakBytes, bytes);
        barHidden = barHidden || !IsWindowVisible(scan.page->m_progress.Handle());
        positions.push_back(scan.page->m_progress.Pos());
        // Files that take a little time, as real ones do: the bar follows at its own pace.
        Sleep(20);
    });
    scan.page->UseEntriesView(&many);
    // Selected without the label click, which would list all the files first.
    TreeView_SelectItem(scan.page->m_tree.Handle(), dir1);
    // A long output folder makes each written path weigh: a record kept per file would show.
    scan.run.folders.choices.push_back(L"C:\\" + std::wstring(200, L'x'));
    scan.run.prompts.defaultAnswer = true;
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    EXPECT_EQ(extracted, kFiles);
    EXPECT_EQ(scan.run.prompts.Count(L"Saving process done"), 1);
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kSaveDoneText);
    EXPECT_FALSE(barHidden);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GT(std::set<int>(positions.begin(), positions.end()).size(), 3u) << "the bar did not move";
    EXPECT_EQ(scan.page->m_progress.Pos(), kFiles);
    EXPECT_TRUE(PageHarness::Shown(scan.hwnd, IDC_SCAN_PROGRESS));
    const std::int64_t grown = peakBytes - startBytes;
    std::printf("memory grown during the save of %lld files: %lld KB\n", static_cast<long long>(kFiles),
                static_cast<long long>(grown / 1024));
    EXPECT_LT(grown, 6 << 20);
    scan.page->UseEntriesView(nullptr);
}

TEST(PageScanSave, NoWritesNothingAndTheRootCannotBeSaved) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    TempFolder out("scan-save-no");
    scan.ClickLabel(scan.Child(L"dir1"));
    scan.run.folders.choices.push_back(out.Wide());
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{kDir1Question});
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));

    // The volume root and a file carry no folder record: nothing, silently.
    for (HTREEITEM item : {scan.page->m_tree.GetRootItem(), scan.Child(L"small.txt")}) {
        scan.ClickLabel(item);
        scan.run.folders.choices.push_back(out.Wide());
        scan.run.prompts.boxes.clear();
        scan.Command(IDC_SCAN_SAVE);
        EXPECT_TRUE(scan.run.prompts.boxes.empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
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

// ---- A file system that joins with one registry row ----

namespace vanterra::test {
namespace {

TEST(PageScanFakeFileSystem, ScansListsExpandsAndSavesWithItsOwnTraits) {
    const test::FakeParserRow row;
    ScanPageRun scan;
    VolumeScanDlg* page = scan.Open(scan.Owner(test::FakeParser::kName, 1));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ASSERT_NE(dynamic_cast<test::FakeParser*>(page->ActiveParser()), nullptr);
    // Its own end: a plain box, the root expanded, no recycle-bin pass.
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(scan.run.prompts.boxes[0].text, L"fake done..");
    EXPECT_EQ(scan.Status(), L"Processing done...");
    EXPECT_EQ(page->m_bScanRunning, 0);
    ui::ResultTree& tree = page->m_tree;
    EXPECT_NE(TreeView_GetItemState(tree.Handle(), tree.GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED, 0u);

    // A label click lists the folder's files; the deleted one is red.
    const HTREEITEM docs = scan.Child(L"Docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(docs)));
    tree.SetItemCheck(docs, true);
    scan.ClickLabel(docs);
    ui::CCheckListCtrl& list = page->m_list;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemText(0, 0), L"a.txt");
    EXPECT_EQ(list.ItemText(1, 4), L"size 3");
    EXPECT_EQ(tree.GetTreeItemColor(scan.Child(L"gone.txt", docs)), ui::ResultTree::kRed);
    // Its children come in clear whatever the folder's box, and an expansion empties the list.
    EXPECT_EQ(tree.GetItemCheck(scan.Child(L"a.txt", docs)), ui::ResultTree::kUnchecked);
    const HTREEITEM sub = scan.Child(L"Sub", docs);
    ASSERT_NE(sub, nullptr);
    tree.ExpandTreeItem(sub, TVE_EXPAND);
    EXPECT_NE(scan.Child(L"b.txt", sub), nullptr);
    EXPECT_EQ(list.Count(), 0);

    // Save writes the folder's tree; a double-click says where the file went.
    TempFolder out("scan-fake");
    scan.ClickLabel(docs);
    scan.run.folders.choices.push_back(out.Wide());
    scan.run.prompts.answers[L"number of files found inside this folder = 3 .do u want to continue dumping these files..?"] = true;
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    EXPECT_EQ(scan.run.prompts.Texts().back(), L"Saving process done");
    EXPECT_EQ(FileText(out.Path() / "a.txt"), "alpha");
    EXPECT_EQ(FileText(out.Path() / "gone.txt"), "was");
    EXPECT_EQ(FileText(out.Path() / "Sub" / "b.txt"), "beta");
    std::filesystem::remove(out.Path() / "a.txt");
    scan.run.prompts.boxes.clear();
    scan.DoubleClickLabel(scan.Child(L"a.txt", docs));
    EXPECT_EQ(FileText(out.Path() / "a.txt"), "alpha");
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_TRUE(scan.run.prompts.boxes[0].text.starts_with(L"file is dumped in path  :  ")) << scan.run.prompts.boxes[0].text;
    scan.Close();
}

TEST(PageScanFakeFileSystem, AModeWithNoScanMakesTheParserAndStartsNoWorker) {
    const test::FakeParserRow row;
    ScanPageRun scan;
    VolumeScanDlg* page = scan.Open(scan.Owner(test::FakeParser::kName, 2));
    ASSERT_NE(page, nullptr);
    PumpPending();
    EXPECT_NE(page->ActiveParser(), nullptr);
    EXPECT_FALSE(page->JobRunning());
    EXPECT_EQ(scan.Status(), L"fake partition selected....");
    EXPECT_TRUE(scan.run.prompts.boxes.empty());
    scan.Close();
}

}  // namespace
}  // namespace vanterra::test
