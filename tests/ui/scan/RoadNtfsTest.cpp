// The roads on NTFS volumes, as a user walks them: the program's wizard run in this process
// with scripted prompts and pickers, from the image page through the partition search, the
// volume list and the recovery mode to the scan page. The whole road on the ntfs-e2e fixture
// saves four folders and one file by a double-click, and what lands on disk is compared with
// the rows of e2e.expected, which come from the fixture's source tree and sleuthkit; the
// others take that disk cut short, Deep mode, Advanced mode without the boot sector and the
// recycle bin's former names.
//
// Runs with TZ=Asia/Kolkata (UTC+5:30 all year), so the list's local times are known.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/res/AdvancedOptionsIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/scan/advanceOptions.h"
#include "engine/base/Utf16.h"
#include "engine/disk/BuildDiskReader.h"
#include "engine/disk/VolumeChoice.h"
#include "engine/fs/ntfs/ntfs.h"
#include "tests/support/Fixture.h"
#include "tests/support/Md5.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/RoadHarness.h"

namespace vanterra::test {
namespace {

namespace fs = std::filesystem;

const wchar_t* const kSavedFolders[] = {L"Docs", L"Names", L"Deep", L"Comp"};
const RoadDisk kE2eDisk{"ntfs-e2e", "e2e", "ntfs-e2e.vmdk", L"80", L"2048"};

TEST(Road, NtfsFromTheImagePageToSavedFolders) {
    PageHarness run;
    run.prompts.defaultAnswer = true;  // the save's "do u want to continue" questions
    const TempFolder temp("road");
    const fs::path& top = temp.Path();
    const fs::path out = top / "out";
    for (const wchar_t* folder : kSavedFolders) {
        fs::create_directories(out / folder);
        run.folders.choices.push_back((out / folder).wstring());
    }

    scan::VolumeScanDlg* scanPage = nullptr;
    auto tree = [&]() -> ui::ResultTree& { return scanPage->m_tree; };
    auto steps = WizardSteps(run, kE2eDisk, IDC_MODE_STANDARD);
    const std::vector<std::pair<const char*, RoadDriver::Step>> scanSteps = {
        {"the end of the scan",
         [&] {
             scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
             if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
             // The top level: sleuthkit's root in record order, deleted entries red, then the
             // parser's own folder for what it cannot place.
             std::vector<std::wstring> expected;
             for (const auto& row : FixtureRows("ntfs-e2e", "e2e.expected", "root")) {
                 const std::string& name = row.at(1);
                 expected.push_back(std::wstring(name.begin(), name.end()) + (row.at(2) == "deleted" ? L" (red)" : L""));
             }
             expected.push_back(L"ORPHAN_ENTRY");
             const HTREEITEM root = tree().GetRootItem();
             EXPECT_EQ(tree().GetTreeItemText(root), L"ROOT");
             EXPECT_EQ(ChildTexts(tree(), root), expected);
             return true;
         }},
        {"Docs listed",
         [&] {
             const HTREEITEM docs = ChildNamed(tree(), tree().GetRootItem(), L"Docs");
             EXPECT_NE(docs, nullptr);
             if (!docs) return true;
             ClickLabel(tree(), docs);
             // The deleted dup.txt follows the live one and is red.
             const std::vector<std::wstring> children = ChildTexts(tree(), docs);
             const std::vector<std::wstring> expectedChildren = {L"ads.txt", L"frag.bin", L"small.txt",
                                                                 L"sparse.bin", L"Big", L"Nested",
                                                                 L"dup.txt", L"dup.txt (red)"};
             EXPECT_EQ(children, expectedChildren);
             // The file rows, small.txt with its time in India (11:06 UTC).
             ui::CCheckListCtrl& list = scanPage->m_list;
             std::vector<std::wstring> rows;
             std::wstring smallModified;
             for (int row = 0; row < list.Count(); ++row) {
                 rows.push_back(list.ItemText(row, 0));
                 if (list.ItemText(row, 0) == L"small.txt") smallModified = list.ItemText(row, 3);
             }
             const std::vector<std::wstring> expectedRows = {L"ads.txt", L"frag.bin", L"small.txt",
                                                             L"sparse.bin", L"dup.txt", L"dup.txt"};
             EXPECT_EQ(rows, expectedRows);
             EXPECT_EQ(smallModified, L"03/04/2021  04:36 PM");
             // Opened in the tree too, so the picture shows the deleted dup.txt in red.
             tree().ExpandTreeItem(docs, TVE_EXPAND);
             EXPECT_EQ(list.Count(), static_cast<int>(expectedRows.size()));
             EXPECT_TRUE(CaptureScreenshot(scanPage->Handle(), L"page_139_volume_scan_docs"));
             return true;
         }},
        {"four folders saved",
         [&] {
             SaveTopFolders(*scanPage, kSavedFolders);
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 4);
             return true;
         }},
        {"small.txt saved by a double-click",
         [&] {
             const HTREEITEM docs = ChildNamed(tree(), tree().GetRootItem(), L"Docs");
             const HTREEITEM small = docs ? ChildNamed(tree(), docs, L"small.txt") : nullptr;
             EXPECT_NE(small, nullptr);
             if (small) ClickLabel(tree(), small, true);
             return true;
         }},
        {"Exit",
         [&] {
             ClickExit(scanPage->Handle());
             return true;
         }},
    };
    steps.insert(steps.end(), scanSteps.begin(), scanSteps.end());
    RunRoad(run, std::move(steps));

    // Four folders chosen, none asked for by the double-click.
    EXPECT_EQ(run.folders.titles.size(), 4u);

    // Exactly the expected tree: nothing beside out, no stream file, the deleted copy, the
    // deep path, bytes and times.
    std::set<std::string> beside;
    for (const auto& path : PathsUnder(top))
        if (path.rfind("out/", 0) != 0 && path != "out") beside.insert(path);
    EXPECT_TRUE(beside.empty()) << beside.size() << " paths outside out, e.g. " << *beside.begin();
    ExpectSavedTreeAsExpected(out);
}

// The fixture's disk cut after its first `kept` bytes, as a copy stopped there leaves it: the road
// from the image page to the scan page, where the volume list says once that the image refers to
// data past its end, then Docs saved into `out` and Exit. The boxes from the save on stay in
// `run.prompts`.
void SaveDocsOfACutImage(PageHarness& run, const TempFolder& temp, std::uintmax_t kept, const fs::path& out) {
    run.prompts.defaultAnswer = true;
    const fs::path whole = FixturePath("ntfs-e2e", "e2e", "ntfs-e2e.vmdk");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kept));
    {
        std::ifstream in(whole, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const fs::path cut = temp.Write("cut.vmdk", bytes);
    fs::create_directories(out);
    run.folders.choices.push_back(out.wstring());

    scan::VolumeScanDlg* scanPage = nullptr;
    auto steps = WizardSteps(run, kE2eDisk, IDC_MODE_STANDARD, cut.wstring());
    steps.push_back({"Docs saved", [&] {
                         scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
                         if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
                         EXPECT_EQ(run.prompts.Count(Utf16ToWide(kDamagedImageText)), 1);
                         const HTREEITEM docs =
                             ChildNamed(scanPage->m_tree, scanPage->m_tree.GetRootItem(), L"Docs");
                         EXPECT_NE(docs, nullptr);
                         if (!docs) return true;
                         TreeView_SelectItem(scanPage->m_tree.Handle(), docs);
                         run.prompts.boxes.clear();
                         PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
                         return true;
                     }});
    steps.push_back({"Exit", [&] {
                         ClickExit(scanPage->Handle());
                         return true;
                     }});
    RunRoad(run, std::move(steps));
}

// The fixture cut short, as a copy stopped at 70% leaves it: the volume list says once that the
// image refers to data past its end, and the save of Docs names the files written with zeros.
TEST(Road, ACutImageSaysSoAndTheSaveNamesTheFilesWithZeros) {
    PageHarness run;
    const TempFolder temp("road-cut");
    const fs::path whole = FixturePath("ntfs-e2e", "e2e", "ntfs-e2e.vmdk");
    const auto kept = static_cast<std::uintmax_t>(fs::file_size(whole) * 7 / 10 / 512 * 512);
    const fs::path out = temp.Path() / "out";
    SaveDocsOfACutImage(run, temp, kept, out);

    const std::vector<std::wstring> texts = run.prompts.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(run.prompts.boxes.back().kind, FakePrompts::Kind::Exclamation);
    EXPECT_EQ(texts[1],
              L"Saving process done, but 3 file(s) could not be saved completely (not written, shorter than their "
              L"recorded size, overwritten, or parts that could not be read were written as zeros):\nfrag.bin\n"
              L"sparse.bin\nBig\\rand.bin");
    // The files are there, zeros where the image ends.
    EXPECT_EQ(fs::file_size(out / "frag.bin"), 3145728u);
    EXPECT_EQ(fs::file_size(out / "Big" / "rand.bin"), 3000000u);
}

// Where in the fixture's file the middle of Docs/small.txt's bytes lies: the file keeps them
// inside its MFT record.
std::uintmax_t MiddleOfSmallTxtsRecordValue(const fs::path& image) {
    auto reader = BuildDiskReader({kImagePageId, ImageKind::Vmdk, false, false, u"SPARSE"}, nullptr);
    if (!reader || !reader->Open(image.u16string())) return 0;
    ntfs parser;
    parser.m_pReader = reader.get();
    const auto sectors = static_cast<std::int64_t>(reader->TotalSectors()) - 2048;
    parser.m_volumeInfo = VolumeInfo(u"NTFS", 0, VolumeInfo::kSizeTextFound, sectors / 2048, 2048);
    parser.m_volumeInfo.m_nTotalSectors = static_cast<std::uint64_t>(sectors);
    if (parser.Scan(ScanMode::Standard, reader.get(), u"ROOT").result != ScanResult::Done) return 0;
    for (const std::int64_t top : parser.TopLevelKeys()) {
        if (parser.Name(top) != u"Docs") continue;
        for (const std::int64_t child : parser.Children(top)) {
            if (parser.Name(child) != u"small.txt") continue;
            NtfsRecordView record;
            if (!parser.LoadEntryRecord(child, record)) return 0;
            const NtfsAttribute* data = record.UnnamedData();
            if (data == nullptr || data->nonResident || data->valueLength < 2) return 0;
            const DiskRun run = reader->RunAt(
                parser.m_entries.Fields(child).recordOffset + data->valueOffset + data->valueLength / 2, 1);
            return run.kind == DiskRun::Kind::Stored ? run.sourceOffset : 0;
        }
    }
    return 0;
}

// The image cut in the middle of a file kept inside its MFT record, as a copy stopped there
// leaves it: the bytes the image lost are zeros, and the save's one closing box names the file.
TEST(Road, ACutImageNamesAFileKeptInItsRecordThatLostBytes) {
    PageHarness run;
    const TempFolder temp("road-cut-record");
    const std::uintmax_t kept = MiddleOfSmallTxtsRecordValue(FixturePath("ntfs-e2e", "e2e", "ntfs-e2e.vmdk"));
    ASSERT_GT(kept, 0u);
    const fs::path out = temp.Path() / "out";
    SaveDocsOfACutImage(run, temp, kept, out);

    const std::vector<std::wstring> texts = run.prompts.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(run.prompts.boxes.back().kind, FakePrompts::Kind::Exclamation);
    EXPECT_EQ(run.prompts.Count(L"Saving process done"), 0);
    EXPECT_EQ(texts[1].rfind(L"Saving process done, but ", 0), 0u) << texts[1];
    EXPECT_NE(texts[1].find(L"\nsmall.txt"), std::wstring::npos) << texts[1];
    EXPECT_TRUE(fs::is_regular_file(out / "small.txt"));
}

TEST(Road, DeepModeHuntsTheWholeVolume) {
    PageHarness run;
    scan::VolumeScanDlg* scanPage = nullptr;
    auto steps = WizardSteps(run, kE2eDisk, IDC_MODE_DEEP);
    steps.push_back({"the end of the hunt", [&] {
                         scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
                         if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
                         EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
                         // Records in disk order, each file under the last folder before it:
                         // both copies of dup.txt are found, the deleted one red.
                         int live = 0, deleted = 0;
                         ui::ResultTree& tree = scanPage->m_tree;
                         std::vector<HTREEITEM> stack{tree.GetRootItem()};
                         while (!stack.empty()) {
                             const HTREEITEM item = stack.back();
                             stack.pop_back();
                             tree.ExpandTreeItem(item, TVE_EXPAND);
                             for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) {
                                 if (tree.GetTreeItemText(child) == L"dup.txt")
                                     ++(tree.GetTreeItemColor(child) == ui::ResultTree::kRed ? deleted : live);
                                 stack.push_back(child);
                             }
                         }
                         EXPECT_EQ(live, 1);
                         EXPECT_EQ(deleted, 1);
                         ClickExit(scanPage->Handle());
                         return true;
                     }});
    RunRoad(run, std::move(steps));
}

// The expected file's entry rows of a family: path -> md5, live files only.
std::map<std::string, std::string> LiveFileDigests(const std::string& family, const std::string& expected) {
    std::map<std::string, std::string> out;
    for (const auto& row : FixtureRows(family, expected, "entry"))
        if (row.size() >= 6 && row.at(1) == "0" && row.at(2) == "r") out[row.at(5)] = row.at(4);
    return out;
}

std::string Md5OfFile(const fs::path& path) {
    std::ifstream in(LongPath(path), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Md5::Of(bytes);
}

// Column 0 of the file list, row by row.
std::vector<std::wstring> ListRows(scan::VolumeScanDlg& page) {
    std::vector<std::wstring> rows;
    for (int row = 0; row < page.m_list.Count(); ++row) rows.push_back(page.m_list.ItemText(row, 0));
    return rows;
}

// Advanced mode on a volume whose boot sector is gone: the MFT copy offered, the rebuild, a
// label click, a search, a folder saved with its bytes and times, then Back, Next again (the same
// tree, rebuilt on the same parser) and Exit.
TEST(Road, AdvancedRebuildsAVolumeWithoutItsBootSector) {
    PageHarness run;
    run.prompts.defaultAnswer = true;
    const TempFolder temp("road-advanced");
    const fs::path out = temp.Path() / "Docs";
    fs::create_directories(out);
    run.folders.choices.push_back(out.wstring());

    scan::advanceOptions* options = nullptr;
    scan::VolumeScanDlg* scanPage = nullptr;
    std::vector<std::wstring> firstTop;
    auto topLevel = [&] {
        std::vector<std::wstring> names;
        ui::ResultTree& tree = scanPage->m_tree;
        for (HTREEITEM item = tree.GetChildItem(tree.GetRootItem()); item; item = tree.GetNextSiblingItem(item))
            names.push_back(tree.GetTreeItemText(item));
        return names;
    };
    auto scanDone = [&] {
        scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
        return scanPage && !scanPage->m_bScanRunning && !scanPage->JobRunning();
    };
    auto steps = WizardSteps(run, {"advanced", "adv-ntfs-zeroboot", "adv-ntfs-zeroboot.vmdk", L"66", L"2048"},
                             IDC_MODE_ADVANCED);
    const std::vector<std::pair<const char*, RoadDriver::Step>> more = {
        {"the advanced-options page's offer",
         [&] {
             options = PageHarness::Visible<scan::advanceOptions>();
             if (!options || options->JobRunning() || !PageHarness::Enabled(options->Handle(), IDC_ADV_NEXT)) return false;
             EXPECT_EQ(options->m_nMaxFileSystems, 3);
             EXPECT_EQ(options->m_comboTfs.ItemText(0), L"MFT_ENTRY:0");
             EXPECT_EQ(options->m_comboSectorsPerCluster.ItemText(0), L"8");
             EXPECT_EQ(run.prompts.Count(L"Number of MFT-ENTRY found = 1 . Please select the choice from combo box and "
                                         L"click Parse button to proceed."),
                       1);
             EXPECT_EQ(PageHarness::Text(options->Handle(), IDC_ADV_STATUS), L"Parsing done.Click next to continue.");
             EXPECT_TRUE(CaptureScreenshot(options->Handle(), L"page_153_advance_options"));
             PageHarness::Click(options->Handle(), IDC_ADV_NEXT);
             return true;
         }},
        {"the rebuilt tree",
         [&] {
             if (!scanDone()) return false;
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 1);
             firstTop = topLevel();
             for (const wchar_t* name : {L"Docs", L"Pics", L"a.txt"})
                 EXPECT_NE(std::find(firstTop.begin(), firstTop.end(), name), firstTop.end()) << name;
             const HTREEITEM docs = ChildNamed(scanPage->m_tree, scanPage->m_tree.GetRootItem(), L"Docs");
             EXPECT_NE(docs, nullptr);
             if (!docs) return true;
             ClickLabel(scanPage->m_tree, docs);
             std::vector<std::wstring> rows = ListRows(*scanPage);
             std::sort(rows.begin(), rows.end());
             EXPECT_EQ(rows, (std::vector<std::wstring>{L"big.bin", L"report.txt"}));
             return true;
         }},
        {"a search",
         [&] {
             PageHarness::SetText(scanPage->Handle(), IDC_SCAN_SEARCH_TEXT, L"txt");
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_SEARCH);
             return true;
         }},
        {"the search's hits",
         [&] {
             if (!scanDone()) return false;
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kSearchFinishedText), 1);
             std::vector<std::wstring> rows = ListRows(*scanPage);
             std::sort(rows.begin(), rows.end());
             EXPECT_EQ(rows, (std::vector<std::wstring>{L"ROOT\\Docs\\Deep\\n.txt", L"ROOT\\Docs\\report.txt",
                                                        L"ROOT\\a.txt"}));
             return true;
         }},
        {"Docs saved",
         [&] {
             const HTREEITEM docs = ChildNamed(scanPage->m_tree, scanPage->m_tree.GetRootItem(), L"Docs");
             EXPECT_NE(docs, nullptr);
             if (!docs) return true;
             TreeView_SelectItem(scanPage->m_tree.Handle(), docs);
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
             EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
             return true;
         }},
        {"Back to the offer",
         [&] {
             PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
             return true;
         }},
        {"Next again",
         [&] {
             if (!options || !IsWindowVisible(options->Handle())) return false;
             PageHarness::Click(options->Handle(), IDC_ADV_NEXT);
             return true;
         }},
        {"rebuilt as before, then Exit",
         [&] {
             if (!scanDone()) return false;
             EXPECT_EQ(run.prompts.Count(scan::VolumeScanDlg::kCompletedText), 2);
             EXPECT_EQ(topLevel(), firstTop);
             ClickExit(scanPage->Handle());
             return true;
         }},
    };
    steps.insert(steps.end(), more.begin(), more.end());
    RunRoad(run, std::move(steps));

    // Docs's files and sub-folder, with sleuthkit's bytes and the times they were copied with.
    const auto digests = LiveFileDigests("advanced", "adv-ntfs-zeroboot.expected");
    constexpr FileTime kFixtureTime = (1700000000LL + 11644473600LL) * 10000000LL;
    const std::set<std::string> expected = {"Deep", "Deep/n.txt", "big.bin", "report.txt"};
    EXPECT_EQ(PathsUnder(out), expected);
    for (const std::string file : {"Deep/n.txt", "big.bin", "report.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Md5OfFile(out / fs::u8path(file)), digests.at("Docs/" + file));
        EXPECT_EQ(ModificationTicks(out / fs::u8path(file)), kFixtureTime);
    }
}

// Standard mode on a volume whose recycle bin holds recycled files: the bin's sub-folders show
// the former names, and a save of the bin writes them under those names with their bytes.
TEST(Road, RecycledFilesShowAndSaveUnderTheirFormerNames) {
    PageHarness run;
    run.prompts.defaultAnswer = true;
    const TempFolder temp("road-recycle");
    const fs::path out = temp.Path() / "bin";
    fs::create_directories(out);
    run.folders.choices.push_back(out.wstring());

    scan::VolumeScanDlg* scanPage = nullptr;
    auto steps = WizardSteps(run, {"recycle", "ntfs", "ntfs-disk.vmdk", L"18", L"2048"}, IDC_MODE_STANDARD);
    steps.push_back({"the bin opened and saved", [&] {
                         scanPage = PageHarness::Visible<scan::VolumeScanDlg>();
                         if (!scanPage || scanPage->m_bScanRunning || scanPage->JobRunning()) return false;
                         ui::ResultTree& tree = scanPage->m_tree;
                         const HTREEITEM bin = ChildNamed(tree, tree.GetRootItem(), L"$RECYCLE.BIN");
                         EXPECT_NE(bin, nullptr);
                         if (!bin) return true;
                         ClickLabel(tree, bin);
                         tree.ExpandTreeItem(bin, TVE_EXPAND);
                         const HTREEITEM user = ChildNamed(tree, bin, L"S-1-5-21-1002");
                         EXPECT_NE(user, nullptr);
                         if (user) ClickLabel(tree, user);
                         const std::vector<std::wstring> rows = ListRows(*scanPage);
                         EXPECT_NE(std::find(rows.begin(), rows.end(), L"report.txt"), rows.end());
                         TreeView_SelectItem(tree.Handle(), bin);
                         PageHarness::Click(scanPage->Handle(), IDC_SCAN_SAVE);
                         EXPECT_EQ(run.prompts.Count(L"Saving process done"), 1);
                         ClickExit(scanPage->Handle());
                         return true;
                     }});
    RunRoad(run, std::move(steps));

    // Each recycled entry under the name the manifest gives, with its bytes.
    for (const auto& row : FixtureRows("recycle", "ntfs.expected", "recycle")) {
        SCOPED_TRACE(row.at(0));
        std::string parent = row.at(0).substr(0, row.at(0).rfind('/'));
        parent = parent.size() > 13 ? parent.substr(13) + "/" : "";  // below "$RECYCLE.BIN/"
        const fs::path written = out / fs::u8path(parent + row.at(1));
        if (row.at(2) == "-") {
            EXPECT_TRUE(fs::is_directory(LongPath(written)));
        } else {
            EXPECT_EQ(Sha256Of(written), row.at(2));
        }
    }
}

}  // namespace
}  // namespace vanterra::test
