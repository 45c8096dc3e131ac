// The volume-scan page with the FAT parsers, on volumes built in memory: what the outcome and
// the traits make the one page do (the FAT16 bar, the top level), and both Advanced rebuilds
// on a parser the owner lends, twice on the same object as Back then Next does.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "app/res/VolumeScanIds.h"
#include "engine/fs/fat/Fat16Class.h"
#include "engine/fs/fat/Fat32Class.h"
#include "tests/ui/support/PageScanHarness.h"
#include "tests/unit/fs/fat/FatImageBuilder.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

// A volume with a file of two clusters, a folder holding one file, and a deleted file; its
// FAT begins with the signature the rebuild searches for.
std::vector<std::uint8_t> SmallVolume(bool fat32) {
    FatImageBuilder b(fat32);
    b.SetFat(1, fat32 ? 0xFFFFFFFF : 0xFFFF);
    std::vector<FatSlot> root = {ShortSlot("FIXT", 0x08, 0, 0)};
    for (const auto& slots : {Named(u"readme.txt", ShortSlot("README  TXT", 0x20, 10, 700)),
                              std::vector<FatSlot>{ShortSlot("DOCS", 0x10, 20, 0, 0x08)},
                              AllDeleted(Named(u"gone.bin", ShortSlot("GONE    BIN", 0x20, 30, 100)))})
        root.insert(root.end(), slots.begin(), slots.end());
    b.Root(root);
    b.File({10, 11}, Pattern(700, 1));
    b.Directory({20}, {Dot(20), DotDot(0), ShortSlot("INNER   TXT", 0x20, 21, 3)});
    b.File({21}, {1, 2, 3});
    b.File({30}, Pattern(100, 2), false);
    return b.Bytes();
}

std::vector<std::wstring> TopLevel(ScanPageRun& scan) {
    std::vector<std::wstring> names;
    ui::ResultTree& tree = scan.page->m_tree;
    for (HTREEITEM i = tree.GetChildItem(tree.GetRootItem()); i != nullptr; i = tree.GetNextSiblingItem(i))
        names.push_back(tree.GetTreeItemText(i));
    return names;
}

TEST(PageScanFat, StandardScanEndsAsEachKindSays) {
    for (const bool fat32 : {true, false}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        ScanPageRun scan;
        scan.reader = std::make_unique<MemoryDiskReader>(SmallVolume(fat32));
        ASSERT_NE(scan.Open(scan.Owner(fat32 ? u"FAT32" : u"FAT16", 1)), nullptr);
        ASSERT_TRUE(scan.WaitForScan());
        EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{L"done..."});
        EXPECT_EQ(scan.run.prompts.boxes[0].kind, FakePrompts::Kind::Information);
        EXPECT_EQ(scan.Status(), L"Processing done...");
        EXPECT_TRUE(PageHarness::Enabled(scan.hwnd, IDC_SCAN_BACK));
        const std::vector<std::wstring> top = {L"readme.txt", L"docs       ", L"gone.bin"};
        EXPECT_EQ(TopLevel(scan), top);
        ui::ResultTree& tree = scan.page->m_tree;
        EXPECT_EQ(tree.GetTreeItemColor(scan.Child(L"gone.bin")), ui::ResultTree::kRed);
        EXPECT_TRUE(tree.IsPlaceholder(tree.GetChildItem(scan.Child(L"docs       "))));
        // FAT16 fills its bar when the walk is done; FAT32 sends no progress of its own.
        const LRESULT position = SendDlgItemMessageW(scan.hwnd, IDC_SCAN_PROGRESS, PBM_GETPOS, 0, 0);
        EXPECT_EQ(position, fat32 ? 0 : 100);
        scan.Close();
    }
}

TEST(PageScanFat, AdvancedRebuildsOnTheLentParserTwice) {
    for (const bool fat32 : {true, false}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        std::unique_ptr<FatVolumeParser> lent;
        if (fat32)
            lent = std::make_unique<Fat32Class>();
        else
            lent = std::make_unique<Fat16Class>();
        const std::vector<std::uint8_t> bytes = SmallVolume(fat32);
        std::vector<std::wstring> first;
        // The advanced-options page searched once; each Next opens a new scan page on it.
        for (int next = 0; next < 2; ++next) {
            SCOPED_TRACE(next);
            ScanPageRun scan;
            scan.reader = std::make_unique<MemoryDiskReader>(bytes);
            auto owner = scan.Owner(fat32 ? u"FAT32" : u"FAT16", 2);
            if (next == 0) {
                lent->m_pReader = scan.reader.get();
                lent->m_volumeInfo = owner->volume;
                const CandidateResult found = lent->FindCandidates(scan.reader.get(), 3);
                ASSERT_EQ(found.lists[0].offsets.size(), 2u);
                EXPECT_EQ(found.lists[0].label, fat32 ? u"FAT32_ENTRY" : u"FAT_ENTRY");
            }
            owner->borrowed = lent.get();
            owner->lists.lists[0] = {{fat32 ? L"FAT32_ENTRY:0" : L"FAT_ENTRY:0", fat32 ? L"FAT32_ENTRY:1" : L"FAT_ENTRY:1"}, 1};
            owner->lists.lists[1] = {{L"1", L"4", L"8"}, 0};
            ASSERT_NE(scan.Open(std::move(owner)), nullptr);
            ASSERT_TRUE(scan.WaitForScan());
            EXPECT_EQ(scan.page->ActiveParser(), lent.get());
            EXPECT_EQ(scan.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kCompletedText});
            const std::vector<std::wstring> top = TopLevel(scan);
            ASSERT_FALSE(top.empty());
            EXPECT_EQ(top.front(), L"ORPHAN ENTRY");
            EXPECT_NE(scan.page->m_tree.GetTreeItemColor(scan.Child(L"ORPHAN ENTRY")), ui::ResultTree::kRed);
            EXPECT_NE(std::find(top.begin(), top.end(), L"readme.txt"), top.end());
            if (next == 0)
                first = top;
            else
                EXPECT_EQ(top, first) << "Back then Next rebuilt another tree";
            scan.Close();
        }
    }
}

}  // namespace
}  // namespace vanterra::test
