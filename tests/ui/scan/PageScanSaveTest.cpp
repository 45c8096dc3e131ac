// The volume-scan page's Save on the "a" volume of the ntfs fixtures: a folder saved and the
// files that did not come out whole named, a save of many files with its bar and its memory,
// and the answers that save nothing.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/res/VolumeScanIds.h"
#include "engine/base/NumberText.h"
#include "engine/fs/ForwardingEntriesView.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::VolumeScanDlg;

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

}  // namespace
}  // namespace vanterra::test
