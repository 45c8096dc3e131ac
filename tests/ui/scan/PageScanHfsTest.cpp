// The volume-scan page on HFS+ volumes (tests/fixtures/hfsplus): how a scan ends, done or
// aborted, in Standard and Deep mode, through the one page and the parser's outcome.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/res/VolumeScanIds.h"
#include "engine/fs/hfsplus/HFSP.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

void ExpectIdleWithBack(ScanPageRun& scan) {
    EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
    for (int id : {IDC_SCAN_PROGRESS, IDC_SCAN_PAUSE, IDC_SCAN_RESUME, IDC_SCAN_STOP})
        EXPECT_FALSE(PageHarness::Shown(scan.hwnd, id)) << id;
    EXPECT_EQ(scan.page->m_bScanRunning, 0);
}

TEST(PageScanHfs, ReadVolumesEndDoneWithNoBox) {
    const struct {
        const char* archive;
        const char16_t* name;
        int mode;
    } cases[] = {
        {"hfs", u"HFS+", 1},
        {"hfs", u"hfs+", 3},
        {"hfs-nohdr", u"HFS+", 3},  // the deep scan reads the alternate header
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " mode " + std::to_string(c.mode));
        ScanPageRun scan(c.archive, std::string(c.archive) + ".img", "hfsplus");
        auto owner = scan.Owner(c.name, c.mode);
        owner->volume.m_strSize = u"20  MB";
        VolumeScanDlg* page = scan.Open(std::move(owner));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_NE(dynamic_cast<HFSP*>(page->ActiveParser()), nullptr);
        EXPECT_TRUE(scan.run.prompts.Texts().empty());
        EXPECT_EQ(scan.Status(), L"Scanning process Done.");
        ExpectIdleWithBack(scan);
        ui::ResultTree& tree = page->m_tree;
        EXPECT_EQ(tree.GetTreeItemText(tree.GetRootItem()), L"ROOT");
        for (const wchar_t* name : {L"a5000.bin", L"big3m.bin", L"deep", L"empty.txt", L"names", L"old.txt"})
            EXPECT_NE(scan.Child(name), nullptr) << name;
        // Folders get their placeholder, files none.
        EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(scan.Child(L"deep"))));
        EXPECT_EQ(tree.GetChildItem(scan.Child(L"old.txt")), nullptr);
        scan.Close();
    }
}

TEST(PageScanHfs, AVolumeThatIsNotHfsEndsAbortedWithNoBox) {
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        // An NTFS volume: no HFS+ header at either end.
        ScanPageRun scan;
        VolumeScanDlg* page = scan.Open(scan.Owner(u"HFS+", mode));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_TRUE(scan.run.prompts.Texts().empty());
        EXPECT_EQ(scan.Status(), L"Scanning process Aborted....");
        ExpectIdleWithBack(scan);
        ui::ResultTree& tree = page->m_tree;
        EXPECT_EQ(tree.GetChildItem(tree.GetRootItem()), nullptr);
        scan.Close();
    }
}

// A double-click on a file writes it into the chosen folder with its bytes and says where.
TEST(PageScanHfs, ADoubleClickedFileIsWrittenAndItsPathShown) {
    ScanPageRun scan("hfs", "hfs.img", "hfsplus");
    auto owner = scan.Owner(u"HFS+", 1);
    owner->volume.m_strSize = u"20  MB";
    ASSERT_NE(scan.Open(std::move(owner)), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    const HTREEITEM old = scan.Child(L"old.txt");
    ASSERT_NE(old, nullptr);
    TempFolder out("scan-hfs-dblclick");
    scan.run.folders.choices.push_back(out.Wide());
    scan.DoubleClickLabel(old);
    const std::filesystem::path written = out.Path() / "old.txt";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(std::filesystem::file_size(written), 4u);
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].text, L"file is dumped in path  :  " + written.wstring() + L"   ");
    scan.Close();
}

}  // namespace
}  // namespace vanterra::test
