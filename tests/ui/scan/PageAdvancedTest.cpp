// The advanced-options page through the wizard: the candidate search on its worker, the offer
// the parser's advanced row makes of it, the hand-over to the scan page and back, and leaving
// the page while its search runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/res/AdvancedOptionsIds.h"
#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/res/VolumeListIds.h"
#include "app/scan/RecoveryModeScanOwner.h"
#include "app/scan/advanceOptions.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ScanOutcome.h"
#include "engine/fs/exfat/ExFatTraitRows.h"
#include "engine/fs/fat/FatTraitRows.h"
#include "tests/support/FakeParser.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using scan::advanceOptions;
using scan::VolumeScanDlg;

// Walks the wizard to the advanced-options page over real windows, with the test's thread pumping
// messages while the candidate search runs on its worker. AdvancedRoad owns the harness and gets
// as far as the recovery-mode page; a test then calls Next and, where it needs the offer,
// WaitForOffer before it reads lists, boxes and buttons. GatedRoad puts a source with a closed
// gate under the reader, so that a test can act while the search is held and let it end by opening
// the gate. The last two tests register a row that makes a FakeParser, so the candidates they
// expect are values set here.
constexpr wchar_t kNtfsBoxStart[] = L"Number of MFT-ENTRY found = ";

// Copies the items in the order shown, so that one comparison checks count, order and text
// together. An empty combo gives an empty vector.
std::vector<std::wstring> Items(const ui::ComboBox& combo) {
    std::vector<std::wstring> items;
    for (int i = 0; i < combo.Count(); ++i) items.push_back(combo.ItemText(i));
    return items;
}

// The wizard from the image page to the recovery-mode page on the NTFS volume at sector 2048
// of a disk (the parts disk unless named), Advanced chosen.
struct AdvancedRoad {
    PageHarness run;
    // Stays null when a page on the way did not appear or no volume starts at sector 2048. Next()
    // uses it unchecked, so a test must assert on it first.
    wizard::ParceModeNtfsDlg* mode = nullptr;

    // A gtest ASSERT cannot be used in a constructor, so a failed step just returns and leaves
    // mode null for the test to report.
    explicit AdvancedRoad(const std::wstring& disk = WideFixture("parts", "disk", "parts.vmdk")) {
        // Both factories must be set before the pages that call them are opened. They capture
        // this, so the object must stay where it was built and cannot be copied or moved.
        run.pages.makeScanPage = [this](wizard::ParceModeNtfsDlg& owner) {
            return scan::MakeScanPage(run.app, run.Svc(), owner);
        };
        run.pages.makeAdvancedOptionsPage = [this](wizard::ParceModeNtfsDlg& owner) {
            return scan::MakeAdvancedOptionsPage(run.app, run.Svc(), owner);
        };
        run.OpenImagePage();
        run.Browse(disk);
        PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
        auto* search = PageHarness::Visible<wizard::DriveParsingModes>();
        if (!search) return;
        PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
        auto* list = PageHarness::Visible<wizard::PopulateDriveDlg>();
        if (!list) return;
        int row = -1;
        // The index in m_volumes is used below as the row of the list control, which holds only
        // while both have the same order. If several volumes started at 2048, the last one would
        // be taken.
        for (std::size_t i = 0; i < list->m_volumes.size(); ++i)
            if (list->m_volumes[i].m_nStartSector == 2048) row = static_cast<int>(i);
        if (row < 0) return;
        // Selects the row by message, as a user's click would, before Next is clicked.
        // LVM_SETITEMSTATE takes the row from WPARAM, and of the item it uses only the state bits
        // that stateMask names.
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        PageHarness::Click(list->Handle(), IDC_VOLUMES_NEXT);
        mode = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
        if (mode) PageHarness::Click(mode->Handle(), IDC_MODE_ADVANCED);
    }

    // Clears the recorded boxes first, so that what a test finds later came from this click or
    // after it. It returns as soon as the click is handled: the search may still be running, and
    // the result is null if the page did not open.
    advanceOptions* Next() {
        run.prompts.boxes.clear();
        PageHarness::Click(mode->Handle(), IDC_MODE_NEXT);
        return PageHarness::Visible<advanceOptions>();
    }

    // Waits for both signs: the job being over is not enough by itself, because Next is enabled
    // only when the page has dealt with the end of the search. That happens in messages on this
    // thread, hence the pumping. False means the limit of 60000 was reached.
    static bool WaitForOffer(advanceOptions* page) {
        return PumpUntil([page] { return !page->JobRunning() && PageHarness::Enabled(page->Handle(), IDC_ADV_NEXT); },
                         60000);
    }
};

// Lists the direct children of the root in sibling order without going deeper. A root with no
// children gives an empty vector.
std::vector<std::wstring> TopLevel(VolumeScanDlg& page) {
    std::vector<std::wstring> names;
    ui::ResultTree& tree = page.m_tree;
    for (HTREEITEM child = tree.GetChildItem(tree.GetRootItem()); child; child = tree.GetNextSiblingItem(child))
        names.push_back(tree.GetTreeItemText(child));
    return names;
}

TEST(PageAdvanced, OffersTheMftCopiesAndRebuildsOnEveryNext) {
    AdvancedRoad road;
    ASSERT_NE(road.mode, nullptr);
    // Counted while the mode page is open and the advanced page is not, so an equal count at the
    // end shows that Back destroyed the page instead of hiding it.
    const int pagesBefore = wizard::WizardPage::LivePages();
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(IsWindowVisible(road.mode->Handle()));
    // Nothing was typed into the count field of the mode page, so this is what an untouched field
    // gives. AFakeFileSystemGetsItsRowsOffer covers a typed count.
    EXPECT_EQ(page->m_nMaxFileSystems, 3);
    ASSERT_TRUE(AdvancedRoad::WaitForOffer(page));
    const HWND hwnd = page->Handle();

    ASSERT_EQ(road.run.prompts.boxes.size(), 1u);
    EXPECT_EQ(road.run.prompts.boxes[0].kind, FakePrompts::Kind::Information);
    // With position 0, rfind can match only at the start, so this is a prefix test. The count and
    // the words after it are left open.
    EXPECT_EQ(road.run.prompts.boxes[0].text.rfind(kNtfsBoxStart, 0), 0u) << road.run.prompts.boxes[0].text;
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_STATUS), L"Parsing done.Click next to continue.");
    const auto candidates = Items(page->m_comboTfs);
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates[0], L"MFT_ENTRY:0");
    EXPECT_EQ(page->m_comboTfs.CurSel(), 0);
    // The order is checked too: 8 stands first although 4 and 2 are smaller.
    EXPECT_EQ(Items(page->m_comboSectorsPerCluster), (std::vector<std::wstring>{L"8", L"4", L"2", L"16", L"32", L"64"}));
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_CANDIDATES_LABEL), L"TFS :");
    EXPECT_TRUE(PageHarness::Visible(hwnd, IDC_ADV_SECTORS_PER_CLUSTER_LABEL));
    EXPECT_FALSE(PageHarness::Visible(hwnd, IDC_ADV_HEAP_OFFSET));
    for (int id : {IDC_ADV_PROGRESS, IDC_ADV_STOP, IDC_ADV_PAUSE, IDC_ADV_RESUME})
        EXPECT_FALSE(PageHarness::Visible(hwnd, id));
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_ADV_BACK));

    // The second Next rebuilds on the same parser from fully reset state: the same tree.
    std::vector<std::wstring> firstTree;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Drops the count box of the search, and in the second round the box of the first rebuild,
        // so that the texts below belong to this round alone.
        road.run.prompts.boxes.clear();
        PageHarness::Click(hwnd, IDC_ADV_NEXT);
        auto* scanPage = PageHarness::Visible<VolumeScanDlg>();
        ASSERT_NE(scanPage, nullptr);
        EXPECT_FALSE(IsWindowVisible(hwnd));
        EXPECT_EQ(scanPage->m_nScanMode, 2);
        // Both pages point to one parser. The advanced page is only hidden meanwhile, so its
        // parser and lists are still there for the next round.
        EXPECT_EQ(scanPage->ActiveParser(), page->m_pActiveParser);
        ASSERT_TRUE(PumpUntil([scanPage] { return scanPage->m_bScanRunning == 0; }, 60000));
        EXPECT_EQ(road.run.prompts.Texts(), std::vector<std::wstring>{VolumeScanDlg::kCompletedText});
        EXPECT_EQ(Items(scanPage->m_comboTfs), candidates);
        const std::vector<std::wstring> tree = TopLevel(*scanPage);
        EXPECT_NE(std::find(tree.begin(), tree.end(), L"$MFT"), tree.end());
        // The first round supplies the reference, so the comparison after it tests something only
        // in the second round. Entries left over from the first rebuild would show there as a
        // different tree.
        if (round == 0) firstTree = tree;
        EXPECT_EQ(tree, firstTree);
        // Back shows this page as it was; the parser stays.
        PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
        // Lets messages left by the Back click run before the windows are looked at.
        PumpPending();
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_EQ(Items(page->m_comboTfs), candidates);
        ASSERT_NE(page->m_pActiveParser, nullptr);
        // The tree belongs to the scan page, which has been left. A parser that kept the pointer
        // would carry it, dangling, into the next rebuild.
        EXPECT_EQ(page->m_pActiveParser->m_pTree, nullptr);
    }

    PageHarness::Click(hwnd, IDC_ADV_BACK);
    PumpPending();
    // The window is gone and not merely hidden, so page must not be used from here on.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(road.mode->Handle()));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore);
}

// A volume formatted again over an older one: the first copy gives the new, empty volume; Back,
// the older MFT with its cluster size, and Next gives the older tree.
TEST(PageAdvanced, AnotherCandidateAfterBackRebuildsTheOlderVolume) {
    AdvancedRoad road(WideFixture("advanced", "adv-ntfs-reformat", "adv-ntfs-reformat.vmdk"));
    ASSERT_NE(road.mode, nullptr);
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(AdvancedRoad::WaitForOffer(page));
    const HWND hwnd = page->Handle();
    const auto candidates = Items(page->m_comboTfs);
    // The second candidate is read and chosen by index below, so the test stops here if there is
    // only one.
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[1], L"MFT_ENTRY:1");

    // Sets both combos, clicks Next and waits for the rebuild to end. Null stands for either
    // failure: no scan page opened, or the scan did not end in time. The advanced page must be the
    // visible one when this is called.
    auto rebuild = [&](int candidate, const std::wstring& sectorsPerCluster) -> VolumeScanDlg* {
        page->m_comboTfs.SetCurSel(candidate);
        const auto spc = Items(page->m_comboSectorsPerCluster);
        // Turns the text into its position. In the order 8, 4, 2, 16, 32, 64 the text "64" gives
        // 5; a text that is not offered would give the item count, one past the last position.
        page->m_comboSectorsPerCluster.SetCurSel(
            static_cast<int>(std::find(spc.begin(), spc.end(), sectorsPerCluster) - spc.begin()));
        PageHarness::Click(hwnd, IDC_ADV_NEXT);
        auto* scanPage = PageHarness::Visible<VolumeScanDlg>();
        if (!scanPage || !PumpUntil([scanPage] { return scanPage->m_bScanRunning == 0; }, 60000)) return nullptr;
        return scanPage;
    };
    VolumeScanDlg* scanPage = rebuild(0, L"8");
    ASSERT_NE(scanPage, nullptr);
    std::vector<std::wstring> tree = TopLevel(*scanPage);
    // Shows that the first candidate does not already reach the older volume. Without this,
    // finding "Old" after the second rebuild would prove nothing about the choice.
    EXPECT_EQ(std::find(tree.begin(), tree.end(), L"Old"), tree.end());
    PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
    PumpPending();
    ASSERT_TRUE(IsWindowVisible(hwnd));

    // The cluster size changes along with the candidate: the older volume is rebuilt with 64
    // sectors per cluster where the newer one took 8.
    scanPage = rebuild(1, L"64");
    ASSERT_NE(scanPage, nullptr);
    tree = TopLevel(*scanPage);
    for (const wchar_t* name : {L"Old", L"top.txt"})
        EXPECT_NE(std::find(tree.begin(), tree.end(), name), tree.end()) << name;
    PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
    PumpPending();
}

// exFAT volumes the volume list names NTFS (type 07), read as exFAT: a volume with no FAT left
// is rebuilt from the heap alone, and one without a single file entry set ends saying so, with
// the tree's root alone, never "completed".
TEST(PageAdvanced, ExFatRebuildsWithoutAFatAndSaysWhenItFindsNothing) {
    // Holds the box texts expected after Next and the exact top-level names in tree order. An
    // empty topLevel means that the root has no children.
    struct Case {
        const char* archive;
        std::vector<std::wstring> boxes;
        std::vector<std::wstring> topLevel;
    } cases[] = {
        {"adv-exfat-nofat", {VolumeScanDlg::kCompletedText}, {L"ORPHAN ENTRY", L"Docs", L"Pics", L"a.txt"}},
        {"adv-exfat-empty", {Utf16ToWide(kNothingRebuiltText)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = c.archive;
        AdvancedRoad road(WideFixture("advanced", archive, archive + ".vmdk"));
        ASSERT_NE(road.mode, nullptr);
        // Must be set before Next, because the page takes its file system from the mode page's
        // volume when it is opened. "FAT64" is the name that leads to the exFAT offer here.
        road.mode->m_volumeInfo.m_strFileSystem = u"FAT64";
        advanceOptions* page = road.Next();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(AdvancedRoad::WaitForOffer(page));
        // Compares two truths: the FAT list is empty in the no-FAT case and only there. For
        // "adv-exfat-nofat" both sides are true, for "adv-exfat-empty" both are false.
        EXPECT_EQ(page->m_comboTfs.Count() == 0, archive == "adv-exfat-nofat");
        // A heap offset is selected in both cases, so the rebuild has a place to start from even
        // when the FAT list is empty.
        EXPECT_EQ(page->m_comboHeapOffset.CurSel(), 0);
        road.run.prompts.boxes.clear();
        PageHarness::Click(page->Handle(), IDC_ADV_NEXT);
        auto* scanPage = PageHarness::Visible<VolumeScanDlg>();
        ASSERT_NE(scanPage, nullptr);
        ASSERT_TRUE(PumpUntil([scanPage] { return scanPage->m_bScanRunning == 0; }, 60000));
        EXPECT_EQ(road.run.prompts.Texts(), c.boxes);
        EXPECT_EQ(TopLevel(*scanPage), c.topLevel);
        // When nothing was rebuilt, the status line must say the same as the box, since it is what
        // stays on the page once the box is closed.
        if (c.topLevel.empty()) {
            EXPECT_EQ(PageHarness::Text(scanPage->Handle(), IDC_SCAN_STATUS), c.boxes.front());
        }
        EXPECT_TRUE(PageHarness::Enabled(scanPage->Handle(), IDC_SCAN_BACK));
        PageHarness::Click(scanPage->Handle(), IDC_SCAN_BACK);
        PumpPending();
    }
}

// The candidate search held at a gate: Stop, Back and Exit while it runs, and the page's
// buttons until its done message.
struct GatedRoad : AdvancedRoad {
    // Shared with the reader, so the gate can be worked from the test while the search reads
    // through the same object. Null after any failed step of the set-up, including a road that did
    // not reach the mode page, so asserting on it covers both.
    std::shared_ptr<GatedSource> source;

    // The base has already walked the wizard on the parts disk. Only then are the reader and the
    // volume exchanged, so the earlier pages never meet the gate.
    GatedRoad() {
        if (!mode) return;
        auto opened = OpenReadOnlyFile(WideToUtf16(WideFixture("ntfs", "a", "a.img")));
        if (!opened) return;
        source = std::make_shared<GatedSource>(std::move(opened));
        run.app.m_pDiskReader = std::make_unique<MemoryDiskReader>(std::shared_ptr<const ByteSource>(source));
        // The image is read as a bare volume from its first sector, so the start at 2048 found on
        // the parts disk must go.
        mode->m_volumeInfo.m_nStartSector = 0;
        // Counts 512-byte sectors and rounds down: 1048576 bytes give 2048 sectors, and an
        // incomplete last sector is not counted.
        mode->m_volumeInfo.m_nTotalSectors = source->Size() / 512;
        // Closed last, once the set-up needs nothing more from the source, and before Next starts
        // a search that is to be held.
        source->Close();
    }
    // A test that stops at a failed ASSERT leaves the gate closed with the worker held behind it.
    // This body runs before the base's harness is destroyed, so the worker can end while the pages
    // are being taken down.
    ~GatedRoad() {
        if (source) source->Open();
    }
};

TEST(PageAdvanced, StopEnablesNothingUntilTheSearchHasEnded) {
    GatedRoad road;
    ASSERT_NE(road.source, nullptr);
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    // Certain, not a matter of timing: the search cannot end while the gate is closed.
    ASSERT_TRUE(page->JobRunning());
    const HWND hwnd = page->Handle();
    PageHarness::Click(hwnd, IDC_ADV_PAUSE);
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_STATUS), L"Pause button pressed");
    PageHarness::Click(hwnd, IDC_ADV_RESUME);
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_STATUS), L"Resume button pressed");
    PageHarness::Click(hwnd, IDC_ADV_STOP);
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_STATUS), L"stop button pressed");
    // Stop has only been requested, as the worker is still held. Enabling either button now would
    // let the page be left while its parser is in use.
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_ADV_NEXT));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_ADV_BACK));
    // Next before the end opens nothing, even if its click came through.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_ADV_NEXT, BN_CLICKED), 0);
    // SendMessageW returns only after the page has handled the command, so a scan page opened by
    // it would be visible already.
    EXPECT_EQ(PageHarness::Visible<VolumeScanDlg>(), nullptr);
    road.source->Open();
    // A stopped search still ends in the offer and its one count box. Stop cuts the search short
    // but does not leave the page.
    ASSERT_TRUE(AdvancedRoad::WaitForOffer(page));
    EXPECT_EQ(road.run.prompts.boxes.size(), 1u);
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_ADV_BACK));
}

TEST(PageAdvanced, BackDuringTheSearchGoesWhenItHasEnded) {
    GatedRoad road;
    ASSERT_NE(road.source, nullptr);
    const int pagesBefore = wizard::WizardPage::LivePages();
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    PageHarness::Click(hwnd, IDC_ADV_PAUSE);
    // Back is disabled while the search runs; the page's own Back is what a click would run.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDC_ADV_BACK, BN_CLICKED), 0);
    // The worker is still inside the search, so the page has to outlive the command and can go
    // only after the worker has ended.
    EXPECT_TRUE(IsWindow(hwnd));
    // Back during a search turns into a request to stop, and leaving is put off until the end
    // arrives.
    EXPECT_EQ(page->m_bStopRequested, 1);
    road.source->Open();
    // The search had been paused as well, so opening the gate would not be enough if Back had left
    // the pause in force. The window going away shows that both holds were released.
    ASSERT_TRUE(PumpUntil([hwnd] { return !IsWindow(hwnd); }, 60000));
    EXPECT_TRUE(IsWindowVisible(road.mode->Handle()));
    EXPECT_EQ(wizard::WizardPage::LivePages(), pagesBefore);
    // Leaving shows no count box.
    EXPECT_TRUE(road.run.prompts.boxes.empty());
}

TEST(PageAdvanced, ExitDuringAPausedSearchWaitsForTheWorker) {
    GatedRoad road;
    ASSERT_NE(road.source, nullptr);
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    PageHarness::Click(hwnd, IDC_ADV_PAUSE);
    // A borrowed pointer for the timer's callback, which has no other way to reach the source. It
    // is cleared after the exit so that it does not outlast the road.
    g_gateToOpen = road.source.get();
    // The next call does not come back until the worker has ended, so this thread cannot open the
    // gate itself. A timer without a window is dispatched by whichever message loop runs on the
    // thread, so the page must go on handling messages while it waits; a wait without them would
    // never end.
    SetTimer(nullptr, 0, 200, OpenGateLater);
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    g_gateToOpen = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(TakeQuit());
    EXPECT_TRUE(road.run.prompts.boxes.empty());
}

TEST(PageAdvanced, WithoutAReaderOrARowNothingStarts) {
    struct Case {
        const char* what;
        std::u16string fileSystem;
        bool reader;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {"ntfs without a reader", u"ntfs", false,
         {L"Please Restart the program to rebegin necessary initialisation..."}},
        {"a file system the page does not serve", u"extX", true, {}},
        {"no parser at all", u"Unknown", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdvancedRoad road;
        ASSERT_NE(road.mode, nullptr);
        road.mode->m_volumeInfo.m_strFileSystem = c.fileSystem;
        // Removed only after the road has been walked, because the earlier pages need the reader
        // to list the volumes.
        if (!c.reader) road.run.app.m_pDiskReader.reset();
        advanceOptions* page = road.Next();
        ASSERT_NE(page, nullptr);
        // Checked without pumping: a refusal comes while the page is being opened, inside the
        // click on Next.
        EXPECT_EQ(road.run.prompts.Texts(), c.boxes);
        if (!c.boxes.empty()) {
            EXPECT_EQ(road.run.prompts.boxes[0].kind, FakePrompts::Kind::Plain);
        }
        EXPECT_EQ(page->m_pActiveParser, nullptr);
        EXPECT_FALSE(page->JobRunning());
        EXPECT_FALSE(PageHarness::Enabled(page->Handle(), IDC_ADV_NEXT));
        EXPECT_FALSE(PageHarness::Enabled(page->Handle(), IDC_ADV_BACK));
    }
}

// A file system that joins with its registry row: the page shows what its advanced row says
// (here exFAT's), knowing nothing else of it.
TEST(PageAdvanced, AFakeFileSystemGetsItsRowsOffer) {
    // Declared before the road and so destroyed after it: the row stays registered for as long as
    // the road's pages exist. The function builds a new parser at each call.
    const ScopedParserRow row(ParserRow{{u"fakeadv"}, u"fka", {true, true, false}, false, [] {
        auto parser = std::make_unique<FakeParser>();
        parser->m_traits.advanced = &kExFatAdvancedRow;
        parser->m_candidates.lists = {{u"fat", {1048576, 2097152}}, {u"heap", {4608, 10752}}};
        // The 3 comes back as the first item of the sectors-per-cluster combo, ahead of 8, 9, 10
        // and 11. It is a shift: 1 << 3 makes 8 sectors per cluster.
        parser->m_candidates.boot = {true, 3};
        return std::unique_ptr<VolumeParser>(std::move(parser));
    }});
    AdvancedRoad road;
    ASSERT_NE(road.mode, nullptr);
    road.mode->m_volumeInfo.m_strFileSystem = u"fakeadv";
    // The number is too large for a 32-bit int, whose highest value is 2147483647. The page must
    // end up with 256, not with a wrapped or negative count.
    PageHarness::SetText(road.mode->Handle(), IDC_MODE_COUNT, L"99999999999");
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(AdvancedRoad::WaitForOffer(page));
    const HWND hwnd = page->Handle();
    EXPECT_EQ(page->m_nMaxFileSystems, 256);
    // The limited count must also be what the parser was asked for, not just what the page holds.
    // The cast is valid because the row above makes nothing but FakeParser.
    EXPECT_EQ(static_cast<FakeParser*>(page->m_pActiveParser)->m_searchedMost, 256);
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_CANDIDATES_LABEL), L"Total fat64 Entries Found:");
    EXPECT_EQ(Items(page->m_comboTfs), (std::vector<std::wstring>{L"FAT64_ENTRY:0", L"FAT64_ENTRY:1"}));
    EXPECT_EQ(Items(page->m_comboHeapOffset), (std::vector<std::wstring>{L"HEAP_OFFSET_ENTRY:0", L"HEAP_OFFSET_ENTRY:1"}));
    const auto shifts = Items(page->m_comboSectorsPerCluster);
    ASSERT_GE(shifts.size(), 5u);
    // Only the first five items are compared and the list may go on after them. The check before
    // this keeps begin() + 5 within the vector.
    EXPECT_EQ(std::vector<std::wstring>(shifts.begin(), shifts.begin() + 5),
              (std::vector<std::wstring>{L"3", L"8", L"9", L"10", L"11"}));
    EXPECT_TRUE(PageHarness::Visible(hwnd, IDC_ADV_HEAP_OFFSET));
    EXPECT_FALSE(PageHarness::Visible(hwnd, IDC_ADV_SECTORS_PER_CLUSTER_LABEL));
    EXPECT_EQ(road.run.prompts.Texts(),
              std::vector<std::wstring>{L"Number of FAT64-ENTRY found = 2 and Number of HeapOffset-ENTRY found =  2  . "
                                        L"Please select the choice from ( Entry and Heap ) Combobox and click Parse "
                                        L"button to proceed."});
    // The hand-over copies all three lists.
    const scan::AdvancedChoiceLists lists = page->Lists();
    // Index 2 is the heap list, after the FAT entries at 0 and the cluster shifts at 1. The two
    // items are the two heap offsets given to the fake parser.
    EXPECT_EQ(lists.lists[2].items.size(), 2u);
    EXPECT_EQ(lists.lists[2].selection, 0);
}

// A search whose end names no status of its own (FAT32 with no copy found) still says in its
// status line that it has ended, before its box comes: no working text stands under the box or
// after it.
TEST(PageAdvanced, ASearchWithoutCandidatesSaysItHasEnded) {
    const ScopedParserRow row(ParserRow{{u"fakefat"}, u"fkf", {true, true, false}, false, [] {
        auto parser = std::make_unique<FakeParser>();
        // The candidates are left as they are by default, so the search has nothing to offer and
        // the page takes its "none found" end.
        parser->m_traits.advanced = &kFat32AdvancedRow;
        return std::unique_ptr<VolumeParser>(std::move(parser));
    }});
    AdvancedRoad road;
    ASSERT_NE(road.mode, nullptr);
    road.mode->m_volumeInfo.m_strFileSystem = u"fakefat";
    // Filled in after the page is open, while the callback below is set before that. The callback
    // holds it by reference and runs only when the end of the search is handled during the
    // pumping, when the handle is known.
    HWND hwnd = nullptr;
    std::vector<std::wstring> statusUnderBoxes;
    // Reads the status at the moment a box is up. A look after the wait could not tell whether the
    // text had changed before the box or only after it.
    road.run.prompts.whileShown = [&](const std::wstring&) { statusUnderBoxes.push_back(PageHarness::Text(hwnd, IDC_ADV_STATUS)); };
    advanceOptions* page = road.Next();
    ASSERT_NE(page, nullptr);
    hwnd = page->Handle();
    // Puts a working text in place by hand, because a fake search may end without ever writing
    // one. It must come before the wait, so that the end of the search has something to replace.
    PageHarness::SetText(hwnd, IDC_ADV_STATUS, L"Parsing Disk Currently at position 134217728.000000 of the disk of size 134217728.000000");
    ASSERT_TRUE(AdvancedRoad::WaitForOffer(page));
    EXPECT_EQ(road.run.prompts.Texts(), std::vector<std::wstring>{L"NO FAT  FAT32-ENTRY found .."});
    EXPECT_EQ(statusUnderBoxes, std::vector<std::wstring>{advanceOptions::kSearchEndedText});
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ADV_STATUS), advanceOptions::kSearchEndedText);
}

}  // namespace
}  // namespace vanterra::test
