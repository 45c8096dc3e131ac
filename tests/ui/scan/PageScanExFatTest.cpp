// The volume-scan page on exFAT volumes of the exfat fixtures (tests/fixtures/README.md): the
// ends of the standard scan as the parser's outcome gives them, the double-click box its traits
// ask for, and the Advanced run on a borrowed parser.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/res/VolumeScanIds.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ScanOutcome.h"
#include "engine/fs/exfat/Fat64Class.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

// Runs the scan page on exFAT images and compares its boxes, its tree and the files it saves.
// FileBytes reads a whole file, either an image to be cut short or a saved file to be checked; a
// file that cannot be opened gives an empty vector. Each test takes an owner with scan mode 1
// (standard) or 2 (advanced), changes its reader, volume or lists, hands it to Open and waits for
// the scan before it looks at anything. Readers and borrowed parsers are passed as plain pointers
// to objects of the test, so the page must be closed while they still exist.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ExFatPage : ScanPageRun {
    ExFatPage() : ScanPageRun("exfat", "exfat.img", "exfat") {}
};

TEST(PageScanExFat, TheEndsOfTheStandardScan) {
    struct Case {
        const char* what;
        std::int64_t startSector;  // of the volume in the image
        std::size_t keepBytes;     // of the image; 0: all
        std::vector<std::wstring> boxes;
        std::vector<FakePrompts::Kind> kinds;
        bool rootHasChildren;
    };
    // Sector 1 << 20 lies 536870912 bytes into the disk, so not even the boot sector can be read.
    // The second case keeps 2101248 bytes: the boot sector and the FAT at 1048576 are still there,
    // and the scan gets as far as the root folder before it fails.
    const Case cases[] = {
        {"a boot sector past the disk's end", 1 << 20, 0,
         {L"cant read file", L"Selected Drive is not in exFat Format"},
         {FakePrompts::Kind::Plain, FakePrompts::Kind::Information}, false},
        {"a root folder past the disk's end", 0, 2097152 + 4096, {L"error..."}, {FakePrompts::Kind::Information}, false},
        {"a sound volume", 0, 0, {L"done..."}, {FakePrompts::Kind::Information}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExFatPage scan;
        // Read anew for each case, because the bytes are cut and then moved into the reader.
        std::vector<std::uint8_t> bytes = FileBytes(WideFixture("exfat", "exfat", "exfat.img"));
        if (c.keepBytes != 0) bytes.resize(c.keepBytes);
        MemoryDiskReader reader(std::move(bytes));
        auto owner = scan.Owner(u"exFat", 1);
        owner->reader = &reader;
        owner->volume.m_nStartSector = c.startSector;
        ASSERT_NE(scan.Open(std::move(owner)), nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_EQ(scan.run.prompts.Texts(), c.boxes);
        // Bounded by both sizes, so a missing box is reported by the comparison of texts above and
        // does not become a read past the end.
        for (std::size_t i = 0; i < c.kinds.size() && i < scan.run.prompts.boxes.size(); ++i)
            EXPECT_EQ(scan.run.prompts.boxes[i].kind, c.kinds[i]);
        EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
        EXPECT_EQ(scan.page->m_bScanRunning, 0);
        ui::ResultTree& tree = scan.page->m_tree;
        EXPECT_EQ(tree.GetTreeItemText(tree.GetRootItem()), L"ROOT");
        // "ROOT" is there even after a failed scan, so only its children tell whether anything was
        // read.
        EXPECT_EQ(tree.GetChildItem(tree.GetRootItem()) != nullptr, c.rootHasChildren);
        // The reader was declared after scan and is destroyed before it. Closing here ends the
        // page while its reader still exists.
        scan.Close();
    }
}

TEST(PageScanExFat, TheTreeAndTheDoubleClickBox) {
    ExFatPage scan;
    ASSERT_NE(scan.Open(scan.Owner(u"exFat", 1)), nullptr);
    ASSERT_TRUE(scan.WaitForScan());
    ui::ResultTree& tree = scan.page->m_tree;
    for (const wchar_t* red : {L"GONE.BIN", L"fragdel.bin", L"olddir"})
        EXPECT_EQ(tree.GetTreeItemColor(scan.Child(red)), ui::ResultTree::kRed) << red;
    // The counterpart to the loop above: without it, a tree coloured red throughout would pass.
    EXPECT_NE(tree.GetTreeItemColor(scan.Child(L"readme.txt")), ui::ResultTree::kRed);
    const HTREEITEM dir1 = scan.Child(L"Dir1");
    ASSERT_NE(dir1, nullptr);
    EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(dir1)));

    TempFolder out("scan-exfat-dblclick");
    // The answer must be queued before the double-click, which asks for the folder while it is
    // being handled.
    scan.run.folders.choices.push_back(out.Wide());
    scan.run.prompts.boxes.clear();
    scan.DoubleClickLabel(scan.Child(L"readme.txt"));
    const std::filesystem::path written = out.Path() / "readme.txt";
    EXPECT_EQ(FileBytes(written), (std::vector<std::uint8_t>{'r', 'e', 'a', 'd', ' ', 'm', 'e', '\n'}));
    ASSERT_EQ(scan.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
    EXPECT_EQ(scan.run.prompts.Texts()[0], L"file is dumped in path  :  " + written.wstring() + L"   ");
}

TEST(PageScanExFat, AdvancedRunsOnTheBorrowedParserWithTheChosenHeap) {
    struct Case {
        const char* what;
        // A position in the heap list, not an offset. Position 0 rebuilds; 9 is offered by the
        // page but unknown to the parser.
        int heap;
        bool builds;
    };
    for (const Case& c : {Case{"the boot sector's heap", 0, true}, Case{"a heap position outside the list", 9, false}}) {
        SCOPED_TRACE(c.what);
        // Declared before the page's run, so that it is destroyed after it: the page only borrows
        // the parser.
        Fat64Class borrowed;
        ExFatPage scan;
        auto owner = scan.Owner(u"exFat", 2);
        borrowed.m_pReader = scan.reader.get();
        borrowed.m_volumeInfo = owner->volume;
        // Fills the parser's own candidate lists, which the chosen positions refer to later.
        // Reader and volume are therefore set before this call.
        const CandidateResult found = borrowed.FindCandidates(scan.reader.get(), 3);
        ASSERT_EQ(found.lists.at(0).offsets, (std::vector<std::int64_t>{1048576}));
        owner->borrowed = &borrowed;
        owner->lists.lists[0] = {{L"FAT64_ENTRY:0"}, 0};
        owner->lists.lists[1] = {{L"3", L"8", L"9"}, 0};
        // The page may offer more heaps than the parser found: a position past its list.
        std::vector<std::wstring> heaps(found.lists.at(1).offsets.size() + 10, L"HEAP_OFFSET_ENTRY");
        // The ten extra items make position 9 a valid choice in the combo. With one heap found
        // there would be 11 items, 0 to 10, while the parser knows only position 0.
        owner->lists.lists[2] = {heaps, c.heap};
        ASSERT_NE(scan.Open(std::move(owner)), nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_EQ(scan.page->ActiveParser(), &borrowed);
        // A rebuild that finds nothing says so instead of calling an empty tree complete.
        EXPECT_EQ(scan.run.prompts.Texts(),
                  std::vector<std::wstring>{c.builds ? std::wstring(VolumeScanDlg::kCompletedText)
                                                     : Utf16ToWide(kNothingRebuiltText)});
        ui::ResultTree& tree = scan.page->m_tree;
        EXPECT_EQ(scan.Child(L"ORPHAN ENTRY") != nullptr, c.builds);
        EXPECT_EQ(tree.GetChildItem(tree.GetRootItem()) != nullptr, c.builds);
        // Kept for comparison with the second run. A parser that added to its entries instead of
        // starting afresh would end with more of them.
        const std::size_t records = borrowed.m_entries.Size();
        // Back, then Next again: the same parser rebuilds with the same choice, to the same tree.
        PageHarness::Click(scan.hwnd, IDC_SCAN_BACK);
        PumpPending();
        scan.Close();
        auto again = scan.Owner(u"exFat", 2);
        again->borrowed = &borrowed;
        again->lists.lists[0] = {{L"FAT64_ENTRY:0"}, 0};
        again->lists.lists[1] = {{L"3", L"8", L"9"}, 0};
        again->lists.lists[2] = {heaps, c.heap};
        ASSERT_NE(scan.Open(std::move(again)), nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_EQ(borrowed.m_entries.Size(), records);
        scan.Close();
    }
}

}  // namespace
}  // namespace vanterra::test
