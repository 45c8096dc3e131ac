// The scan page's file-name search and its recycle-bin slot, on real NTFS volumes: hits as list
// rows with their paths, the end notices, a search after a stop, and the busy state shared
// with the scan and the save.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "engine/base/NumberText.h"
#include "tests/support/FakeParser.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

std::vector<std::wstring> ListColumn(const ScanPageRun& scan, int column) {
    std::vector<std::wstring> texts;
    for (int row = 0; row < scan.page->m_list.Count(); ++row) texts.push_back(scan.page->m_list.ItemText(row, column));
    return texts;
}

bool WaitForSearch(ScanPageRun& scan) {
    return PumpUntil([&] { return !scan.page->JobRunning() && scan.page->m_bScanRunning == 0; }, 60000);
}

void Search(ScanPageRun& scan, const std::wstring& pattern) {
    scan.run.prompts.boxes.clear();
    PageHarness::SetText(scan.hwnd, IDC_SCAN_SEARCH_TEXT, pattern);
    scan.Command(IDC_SCAN_SEARCH);
}

TEST(PageSearch, HitsInFoldersAndAtTheTopBecomeRows) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    Search(scan, L"^a\\.TXT$|^b\\.txt$|longfile");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kSearchFinishedText});
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    // In link order: dir1 links its sub-folder before a.txt.
    EXPECT_EQ(ListColumn(scan, 0), (std::vector<std::wstring>{L"ROOT\\dir1\\sub\\b.txt", L"ROOT\\dir1\\a.txt",
                                                              L"ROOT\\LongFileNameDocument.txt"}));
    EXPECT_EQ(ListColumn(scan, 4), (std::vector<std::wstring>{L"4 Bytes", L"4 Bytes", L"5 Bytes"}));
    // The status says the search has ended, with its count.
    EXPECT_EQ(scan.Status(), Utf16ToWide(FormatText(VolumeScanDlg::kSearchEndedText, {std::int64_t{3}})));
    EXPECT_TRUE(scan.page->SearchResultsShown());
    EXPECT_EQ(scan.run.app.m_strSearchText, L"^a\\.TXT$|^b\\.txt$|longfile");
    EXPECT_FALSE(PageHarness::Visible(scan.hwnd, IDC_SCAN_PROGRESS));
    EXPECT_FALSE(PageHarness::Visible(scan.hwnd, IDC_SCAN_STOP));
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_SEARCH));
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_SAVE));
    EXPECT_TRUE(IsWindowEnabled(scan.page->m_tree.Handle()));

    // A new search replaces the rows.
    Search(scan, L"^nul");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(ListColumn(scan, 0), std::vector<std::wstring>{L"ROOT\\nul.txt"});
}

TEST(PageSearch, InvalidPatternEndsWithItsNoticeOnly) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    Search(scan, L"a\\.txt$");
    ASSERT_TRUE(WaitForSearch(scan));
    Search(scan, L"[");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kInvalidPatternText});
    // No count of the search before stands under the notice.
    EXPECT_EQ(scan.Status(), VolumeScanDlg::kPatternRefusedText);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(scan.page->m_list.Count(), 0);
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_SEARCH));
    EXPECT_TRUE(IsWindowEnabled(scan.page->m_tree.Handle()));
    // A pattern the search will not run ends the same way, with its reason.
    Search(scan, L"(t)\\1");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(scan.run.prompts.Texts(),
              std::vector<std::wstring>{L"Back-references such as \\1 are not supported in search patterns."});
    EXPECT_EQ(scan.page->m_list.Count(), 0);
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_SEARCH));
    // An empty pattern ends at once.
    Search(scan, L"");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kSearchFinishedText});
}

TEST(PageSearch, StopAfterTheScanLeavesTheSearchWhole) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    // Stop leaves the parser's stop request set; the search polls its own job.
    scan.Command(IDC_SCAN_STOP);
    Search(scan, L"\\.txt$");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kSearchFinishedText});
    const auto rows = ListColumn(scan, 0);
    EXPECT_NE(std::find(rows.begin(), rows.end(), L"ROOT\\dir1\\sub\\b.txt"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), L"ROOT\\nul.txt"), rows.end());
}

TEST(PageSearch, SearchWhileScanningAsksToWait) {
    ScanPageRun scan;
    scan.source->Close();
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.page->JobRunning());
    Search(scan, L"txt");
    EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kWaitText});
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Information);
    scan.source->Open();
    ASSERT_TRUE(scan.WaitForScan());
}

// While the save asks its question the page is busy: a search is refused.
TEST(PageSearch, SearchDuringASaveAsksToWait) {
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    const TempFolder out("page-search-save");
    scan.run.folders.choices.push_back(out.Wide());
    const HTREEITEM dir1 = scan.Child(L"dir1");
    ASSERT_NE(dir1, nullptr);
    scan.ClickLabel(dir1);
    PageHarness::SetText(scan.hwnd, IDC_SCAN_SEARCH_TEXT, L"txt");
    std::vector<std::wstring> duringSave;
    scan.run.prompts.whileAsking = [&](const FakePrompts::Box&) {
        if (!duringSave.empty()) return;
        duringSave.push_back(L"asked");
        scan.Command(IDC_SCAN_SEARCH);
    };
    scan.run.prompts.boxes.clear();
    scan.Command(IDC_SCAN_SAVE);
    ASSERT_FALSE(duringSave.empty());
    const auto texts = scan.run.prompts.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], VolumeScanDlg::kWaitText);
    EXPECT_FALSE(scan.page->JobRunning());
    EXPECT_EQ(scan.page->m_bScanRunning, 0);
}

// A search held on its worker: Save and Search wait for it, Stop ends it with its notice, and
// the next search finds everything.
TEST(PageSearch, StopDuringASearchThenSearchAgain) {
    const FakeParserRow row;
    ScanPageRun scan;
    ASSERT_NE(scan.Open(scan.Owner(FakeParser::kName, 1)), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    auto* parser = dynamic_cast<FakeParser*>(scan.page->ActiveParser());
    ASSERT_NE(parser, nullptr);
    // The worker's names wait until the gate opens; the page's own reads pass.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    const std::thread::id pageThread = std::this_thread::get_id();
    std::atomic<bool> held{false};
    parser->m_beforeName = [&] {
        if (std::this_thread::get_id() == pageThread) return;
        held = true;
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
    };
    Search(scan, L"txt");
    ASSERT_TRUE(PumpUntil([&] { return held.load(); }, 10000));
    scan.Command(IDC_SCAN_SAVE);
    scan.Command(IDC_SCAN_SEARCH);
    EXPECT_EQ(scan.run.prompts.Texts(), (std::vector<std::wstring>{VolumeScanDlg::kWaitText, VolumeScanDlg::kWaitText}));
    EXPECT_TRUE(scan.run.folders.titles.empty());
    EXPECT_TRUE(PageHarness::Visible(scan.hwnd, IDC_SCAN_STOP));
    scan.Command(IDC_SCAN_STOP);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(WaitForSearch(scan));
    // The gate and its lock go before the page: the parser forgets them.
    parser->m_beforeName = nullptr;
    EXPECT_EQ(scan.run.prompts.Texts().back(), VolumeScanDlg::kSearchFinishedText);
    EXPECT_EQ(scan.Status(), Utf16ToWide(FormatText(VolumeScanDlg::kSearchStoppedText, {std::int64_t{0}})));
    EXPECT_EQ(scan.page->m_list.Count(), 0);

    Search(scan, L"txt");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(ListColumn(scan, 0), (std::vector<std::wstring>{L"ROOT\\Docs\\a.txt", L"ROOT\\Docs\\gone.txt",
                                                              L"ROOT\\Docs\\Sub\\b.txt", L"ROOT\\top.txt"}));
}

// The recycle-bin pass runs at the end of the scan: the records carry the former names, and the
// page keeps the last folder's pairs.
TEST(PageRecycleNames, TheScanEndsWithFormerNames) {
    ScanPageRun scan("ntfs", "ntfs.img", "recycle");
    ASSERT_NE(scan.Open(scan.Owner()), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    EXPECT_EQ(scan.page->m_mapRecycleBinNames,
              (std::map<std::wstring, std::wstring>{{L"$IAB12CD.txt", L"report.txt"}}));
    const HTREEITEM bin = scan.Child(L"$RECYCLE.BIN");
    ASSERT_NE(bin, nullptr);
    scan.ClickLabel(bin);
    const auto inBin = ListColumn(scan, 0);
    EXPECT_NE(std::find(inBin.begin(), inBin.end(), L"holiday photo.jpg"), inBin.end());
    Search(scan, L"^report");
    ASSERT_TRUE(WaitForSearch(scan));
    EXPECT_EQ(ListColumn(scan, 0), (std::vector<std::wstring>{L"ROOT\\$RECYCLE.BIN\\S-1-5-21-1001\\report.txt",
                                                              L"ROOT\\$RECYCLE.BIN\\S-1-5-21-1002\\report.txt"}));
}

}  // namespace
}  // namespace vanterra::test
