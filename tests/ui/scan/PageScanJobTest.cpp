// The volume-scan page's worker on the "a" volume of the ntfs fixtures: Save while it scans,
// Pause, Resume and Stop, Exit, Close and its question, Back during and after the scan, and
// the bar at the end.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/res/VolumeScanIds.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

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

}  // namespace
}  // namespace vanterra::test
