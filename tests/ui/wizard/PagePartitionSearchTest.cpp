// The partition-search page: the reminder, the disk size it hands on, the choices it gives the
// volume-list page, Back; and the whole-disk export it carries.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "engine/base/Utf16.h"
#include "engine/disk/ReaderMessages.h"
#include "tests/support/Fixture.h"
#include "tests/ui/support/PageHarness.h"

namespace vanterra::test {
namespace {

using wizard::DiscoveryMode;
using wizard::DriveParsingModes;
using wizard::PopulateDriveDlg;

// The image page's Next leads to this box, and so does ticking or clearing "Save Disk Image:", so
// tests that count boxes either expect it or clear it first.
constexpr wchar_t kReminder[] = L"Make sure you have sufficient disk space at saving location of Image File";
// 300 MB are 300 * 2048 = 614400 sectors of 512 bytes; the 3 extra sectors make the disk an uneven
// size, so a size rebuilt from whole megabytes shows up as a wrong count.
constexpr std::uint64_t kPartsSectors = 614403;

// Walks the image page to the search page as a user would and returns the page now visible, or
// null when Next was refused, so callers assert on the result. The pointer is good until Back,
// which destroys the page.
DriveParsingModes* OpenSearchPage(PageHarness& run, const std::wstring& image, const wchar_t* sizeText = nullptr) {
    run.OpenImagePage();
    run.Browse(image);
    // After Browse, because Browse fills the size edit itself and would overwrite a text set
    // earlier. Null leaves what Browse showed.
    if (sizeText) PageHarness::SetText(run.ImagePage().Handle(), IDC_IMAGE_SIZE, sizeText);
    PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
    return PageHarness::Visible<DriveParsingModes>();
}

// Follows the reminder's count over one page's life: one box on opening, then one for each click
// on "Save Disk Image:".
TEST(PagePartitionSearch, TheReminderComesOnceBeforeThePageShows) {
    PageHarness run;
    DriveParsingModes* page = OpenSearchPage(run, WideFixture("parts", "disk", "parts.vmdk"));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(run.prompts.boxes.size(), 1u);
    EXPECT_EQ(run.prompts.boxes[0].text, kReminder);
    EXPECT_EQ(run.prompts.boxes[0].kind, FakePrompts::Kind::Information);
    EXPECT_EQ(run.prompts.boxes[0].owner, page->Handle());
    // The box already has the search page as its owner, yet that page was still hidden when the
    // box came up. This pins the order: reminder first, page second.
    EXPECT_FALSE(run.prompts.ownerVisible[0]);
    EXPECT_FALSE(IsWindowVisible(run.ImagePage().Handle()));

    const HWND hwnd = page->Handle();
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_SEARCH_DRIVE), WideFixture("parts", "disk", "parts.vmdk"));
    EXPECT_TRUE(PageHarness::Checked(hwnd, IDC_SEARCH_STANDARD));
    // The folder button waits for the "Save Disk Image:" tick, while the keep-size and
    // custom-range boxes wait for Advance mode.
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_SEARCH_SAVE_IMAGE));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_SEARCH_KEEP_SIZE));
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_SEARCH_CUSTOM));
    EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_SEARCH_PROGRESS));
    EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_SEARCH_STOP));

    // Ticking and clearing "Save Disk Image:" shows the reminder both times.
    PageHarness::Click(hwnd, IDC_SEARCH_SAVE_DISK_IMAGE);
    EXPECT_TRUE(PageHarness::Enabled(hwnd, IDC_SEARCH_SAVE_IMAGE));
    PageHarness::Click(hwnd, IDC_SEARCH_SAVE_DISK_IMAGE);
    EXPECT_FALSE(PageHarness::Enabled(hwnd, IDC_SEARCH_SAVE_IMAGE));
    // One from opening the page and two from the clicks.
    EXPECT_EQ(run.prompts.Count(kReminder), 3);
}

// The size edit holds megabytes and the application state holds sectors of 512 bytes, so a typed
// value is multiplied by 2048.
TEST(PagePartitionSearch, TheEnteredSizeBecomesSectors) {
    // 20480 * 2048 = 41943040 and 100 * 2048 = 204800. The 25-digit text does not fit in 64 bits
    // and must give 0, not a wrapped number; an empty edit gives 0 as well.
    const struct {
        const char* archive;
        const char* image;
        const wchar_t* sizeText;  // null: as the image page showed it
        std::uint64_t sectors;
    } cases[] = {
        {"info", "q20g.vmdk", L"20480", 41943040},
        {"info", "q20g.vmdk", L"1234567890123456789012345", 0},
        {"info", "q20g.vmdk", L"100", 204800},
        {"info", "q20g.vmdk", nullptr, 41943040},
        // No information: the size edit stays empty.
        {"disk", "flat.vmdk", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeText ? c.sizeText : L"(unchanged)");
        // A new harness per case, so that neither a typed size nor the sector count of the last
        // case carries over.
        PageHarness run;
        ASSERT_NE(OpenSearchPage(run, WideFixture("parts", c.archive, c.image), c.sizeText), nullptr);
        EXPECT_EQ(run.app.m_nDiskSizeSectors, c.sectors);
    }
    // A disk that is not a whole number of megabytes keeps its tail while the text is unchanged.
    PageHarness run;
    ASSERT_NE(OpenSearchPage(run, WideFixture("parts", "disk", "parts.vmdk")), nullptr);
    // Going through the megabytes would give 614400 here; 614403 shows that the exact count from
    // the image is used as long as the user has not edited the text.
    EXPECT_EQ(run.app.m_nDiskSizeSectors, kPartsSectors);
}

// Sets the search page's controls, presses Next and compares what arrived in the volume-list
// page's members.
TEST(PagePartitionSearch, NextHandsOverTheChoices) {
    // The first four flags say what to click, start and end what to type, and the rest what the
    // list page must hold. Start and end are typed only when custom is set.
    const struct {
        bool advance, gpt, keepSize, custom;
        const wchar_t* start;
        const wchar_t* end;
        DiscoveryMode mode;
        std::int64_t wantStart, wantEnd;
    } cases[] = {
        {false, false, false, false, L"0", L"0", DiscoveryMode::Standard, 0, 0},
        {false, true, false, false, L"0", L"0", DiscoveryMode::Standard, 0, 0},
        {true, false, true, false, L"0", L"0", DiscoveryMode::Advanced, 0, 0},
        {true, false, false, true, L"0", L"0", DiscoveryMode::Advanced, 0, 0},
        {true, true, true, true, L"2048", L"206847", DiscoveryMode::Advanced, 2048, 206847},
        // A range typed in Advance mode and left ticked travels with Standard too.
        {false, false, false, true, L"63", L"4095", DiscoveryMode::Standard, 63, 4095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << c.gpt << c.keepSize << c.custom);
        PageHarness run;
        DriveParsingModes* page = OpenSearchPage(run, WideFixture("parts", "disk", "parts.vmdk"));
        ASSERT_NE(page, nullptr);
        const HWND hwnd = page->Handle();
        // Every case passes through Advance, since keep-size and custom range are disabled under
        // Standard. Cases that want Standard switch back afterwards, which leaves their ticks and
        // texts in place.
        PageHarness::Click(hwnd, IDC_SEARCH_ADVANCE);
        if (c.keepSize) PageHarness::Click(hwnd, IDC_SEARCH_KEEP_SIZE);
        if (c.custom) {
            PageHarness::Click(hwnd, IDC_SEARCH_CUSTOM);
            PageHarness::SetText(hwnd, IDC_SEARCH_START, c.start);
            PageHarness::SetText(hwnd, IDC_SEARCH_END, c.end);
        }
        if (!c.advance) PageHarness::Click(hwnd, IDC_SEARCH_STANDARD);
        if (c.gpt) PageHarness::Click(hwnd, IDC_SEARCH_GPT);
        PageHarness::Click(hwnd, IDC_SEARCH_NEXT);
        auto* list = PageHarness::Visible<PopulateDriveDlg>();
        ASSERT_NE(list, nullptr);
        // The list page starts a scan of its own. It has to end before the checks and before the
        // harness goes away at the end of the iteration; pumping keeps the page's messages moving
        // meanwhile.
        ASSERT_TRUE(PumpUntil([&] { return !list->ScanRunning(); }, 60000));
        PumpPending();
        EXPECT_EQ(list->m_nDiscoveryMode, c.mode);
        EXPECT_EQ(list->m_bGptFormat, c.gpt ? 1 : 0);
        EXPECT_EQ(list->m_bKeepVolumeSize, c.keepSize ? 1 : 0);
        EXPECT_EQ(list->m_nCustomStartSector, c.wantStart);
        EXPECT_EQ(list->m_nCustomEndSector, c.wantEnd);
        EXPECT_EQ(list->m_strImagePath, WideFixture("parts", "disk", "parts.vmdk"));
    }
}

// Back destroys the search page instead of hiding it, so choices made there are gone when Next
// opens it again.
TEST(PagePartitionSearch, BackThenNextGivesAFreshPage) {
    PageHarness run;
    DriveParsingModes* page = OpenSearchPage(run, WideFixture("parts", "disk", "parts.vmdk"));
    ASSERT_NE(page, nullptr);
    // Advance first: the custom box cannot be clicked under Standard.
    PageHarness::Click(page->Handle(), IDC_SEARCH_ADVANCE);
    PageHarness::Click(page->Handle(), IDC_SEARCH_CUSTOM);
    PageHarness::SetText(page->Handle(), IDC_SEARCH_START, L"77");
    // Counted before Back, so the check below does not depend on how many pages the harness keeps
    // alive.
    const int pages = wizard::WizardPage::LivePages();
    PageHarness::Click(page->Handle(), IDC_SEARCH_BACK);
    PumpPending();
    // One page fewer means the old object is gone. From here `page` must not be used until it is
    // looked up again.
    EXPECT_EQ(wizard::WizardPage::LivePages(), pages - 1);
    EXPECT_TRUE(IsWindowVisible(run.ImagePage().Handle()));

    PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
    page = PageHarness::Visible<DriveParsingModes>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(PageHarness::Checked(page->Handle(), IDC_SEARCH_STANDARD));
    EXPECT_FALSE(PageHarness::Checked(page->Handle(), IDC_SEARCH_ADVANCE));
    // The 77 typed above would still stand here if the old page had been shown again.
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_SEARCH_START), L"0");
    EXPECT_EQ(PageHarness::Text(page->Handle(), IDC_SEARCH_END), L"0");
}

// ---- the export ----

// An output file in memory whose writes can be held, failed or counted.
struct FakeExportState {
    // Atomic because the export's worker adds to it while the test thread reads it. The plain
    // settings below are set before the export starts, and the two lists are read after it has
    // ended.
    std::atomic<std::uint64_t> written{0};
    // A Windows error code handed back by each write or probe; 0 lets them succeed.
    std::uint32_t failWriteWith = 0;
    std::uint32_t failProbeWith = 0;
    // The 5 MiB chunk (from 1) whose last write waits for `release`; a chunk may come in
    // several writes, its all-zero blocks appended as zeros.
    int holdAtChunk = 0;
    // Both events are manual-reset: once set they stay set, so polling with a zero timeout does
    // not use up the signal, and a release given early still lets a later wait through.
    HANDLE heldChunkWritten = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::u16string> madePaths;
    std::vector<std::uint64_t> probed;
    // The worker waits on these handles, so the export has to be over before the state is
    // destroyed.
    ~FakeExportState() {
        CloseHandle(heldChunkWritten);
        CloseHandle(release);
    }
};

// Keeps no data, just byte counts. It holds a reference to the shared state, which must outlive
// it.
class FakeExportFile : public ExportFile {
public:
    explicit FakeExportFile(FakeExportState& state) : m_state(state) {}
    // The bytes themselves are ignored. Written data and appended zeros go through the same
    // counter, so the total is the length the file would have, however the exporter splits it.
    bool Write(const void*, std::size_t count, std::uint32_t& errorCode) override { return Take(count, errorCode); }
    bool AppendZeros(std::uint64_t count, std::uint32_t& errorCode) override { return Take(count, errorCode); }
    bool ProbeFreeSpace(std::uint64_t bytes, std::uint32_t& errorCode) override {
        // Recorded even when the probe is made to fail, so a test can check how much room was
        // asked for.
        m_state.probed.push_back(bytes);
        errorCode = m_state.failProbeWith;
        return m_state.failProbeWith == 0;
    }
    void Discard() override {}

private:
    // Writes and appended zeros alike: counted, held or failed.
    bool Take(std::uint64_t count, std::uint32_t& errorCode) {
        // Fails before counting, so a failed write leaves `written` as it was.
        if (m_state.failWriteWith) {
            errorCode = m_state.failWriteWith;
            return false;
        }
        // fetch_add returns the total before this write, which is needed below to see whether the
        // write crosses the mark. The bytes count as written even while the call is held.
        const std::uint64_t before = m_state.written.fetch_add(count);
        const std::uint64_t held = std::uint64_t(m_state.holdAtChunk) * 5 * 1048576;
        // True for the single write that reaches the end of the chosen chunk. With chunk 1 the
        // mark is 5242880: a write of 4 MiB passes, and the next of 1 MiB goes from 4194304 to
        // 5242880 and waits.
        if (m_state.holdAtChunk > 0 && before < held && before + count >= held) {
            SetEvent(m_state.heldChunkWritten);
            // Bounded at 30 seconds, so a test that gives up without releasing does not leave the
            // worker blocked for good. The write then succeeds either way.
            WaitForSingleObject(m_state.release, 30000);
        }
        return true;
    }

    FakeExportState& m_state;
};

// Hands out fake files that all report into one state, so a second export from the same maker
// would add to the first one's count.
class FakeExportFiles : public IExportFileMaker {
public:
    FakeExportState state;
    std::unique_ptr<ExportFile> CreateNew(const std::u16string& path, Result& result, std::uint32_t&) override {
        state.madePaths.push_back(path);
        result = Result::Made;
        return std::make_unique<FakeExportFile>(state);
    }
};

// Opens the search page ready to export and checks that it returns to rest. Tests that loop over
// cases build their own harness instead, to start clean each time.
class PageExport : public ::testing::Test {
protected:
    PageHarness run;
    DriveParsingModes* page = nullptr;
    HWND hwnd = nullptr;

    void Open(IExportFileMaker* files = nullptr, const std::wstring& image = WideFixture("parts", "disk", "parts.vmdk")) {
        // Set before the page is opened. Null keeps the harness's own maker, with which the
        // byte-for-byte test gets a real file on disk.
        if (files) run.exportFiles = files;
        page = OpenSearchPage(run, image);
        ASSERT_NE(page, nullptr);
        hwnd = page->Handle();
        PageHarness::Click(hwnd, IDC_SEARCH_SAVE_DISK_IMAGE);
        // Opening the page and ticking the box have each shown the reminder; cleared here, so the
        // boxes a test finds come from the export.
        run.prompts.boxes.clear();
    }
    void Save(const std::wstring& folder) {
        // Queued before the click, because the click itself opens the folder dialog that takes the
        // answer.
        run.folders.choices.push_back(folder);
        PageHarness::Click(hwnd, IDC_SEARCH_SAVE_IMAGE);
    }
    void WaitForTheEnd() {
        // Pumps instead of blocking, since the page lives on this thread and its messages have to
        // be handled for status and controls to follow the worker. What is still queued at the end
        // is drained before anything is checked.
        ASSERT_TRUE(PumpUntil([&] { return !page->ExportRunning(); }, 120000));
        PumpPending();
    }
    // The page at rest after an export, whether finished or stopped: buttons usable, progress and
    // Stop hidden, and the reader, sector total and saving flag in the application state reset.
    void ExpectControlsBack() {
        for (int id : {IDC_SEARCH_NEXT, IDC_SEARCH_BACK, IDC_SEARCH_SAVE_IMAGE, IDC_SEARCH_SAVE_DISK_IMAGE})
            EXPECT_TRUE(PageHarness::Enabled(hwnd, id)) << id;
        EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_SEARCH_PROGRESS));
        EXPECT_FALSE(PageHarness::Shown(hwnd, IDC_SEARCH_STOP));
        EXPECT_EQ(run.app.m_pDiskReader, nullptr);
        EXPECT_EQ(run.app.m_nTotalSectors, 0u);
        EXPECT_EQ(run.app.m_bSavingImage, 0);
    }
};

// Empties the folder first: a parts.vmdk.img left by an earlier run would make the export take a
// counted name. The caller removes the folder again.
std::wstring FreshFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path folder = std::filesystem::path(temp) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.wstring();
}

// A VDI whose header claims 2^63 bytes over a map of 8 MiB: the export says so, asks for room
// for the blocks the image stores, and writes the 8 MiB the map covers.
TEST_F(PageExport, AClaimOf2e63BytesCostsWhatTheMapHolds) {
    FakeExportFiles files;
    Open(&files, WideFixture("disk", "kinds", "claim-2e63.vdi"));
    Save(L"C:\\out");
    WaitForTheEnd();
    const std::wstring beyond(reader_messages::kDiskBeyondBlockTable.begin(), reader_messages::kDiskBeyondBlockTable.end());
    // Open cleared the boxes, so this notice was shown during the export.
    EXPECT_EQ(run.prompts.Count(beyond), 1);
    ASSERT_EQ(files.state.probed.size(), 1u);
    EXPECT_GT(files.state.probed[0], 0u);
    // The stored blocks cannot take more room than the image file that holds them, so the file's
    // size is a safe upper bound for the request; 2^63 would be far beyond it.
    EXPECT_LE(files.state.probed[0], std::filesystem::file_size(FixturePath("disk", "kinds", "claim-2e63.vdi")));
    EXPECT_EQ(files.state.written.load(), 8u * 1048576);
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_SEARCH_STATUS), Utf16ToWide(kImageSavedText));
    ExpectControlsBack();
}

// Runs against the real file system: the exported VMDK must equal the raw copy of the same disk,
// and a second export must not overwrite the first.
TEST_F(PageExport, TheImageIsTheDiskByteForByteAndTheNextNameIsCounted) {
    Open();
    const std::wstring folder = FreshFolder(L"vanterra-export-test");
    Save(folder);
    EXPECT_EQ(run.folders.titles.at(0), L"Please select the folder.");
    WaitForTheEnd();
    ExpectControlsBack();
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_SEARCH_STATUS), L"Image Saved,Choose any one of the mode and click next.");
    const std::filesystem::path made = std::filesystem::path(folder) / L"parts.vmdk.img";
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_SEARCH_OUTPUT_PATH), made.wstring());
    ASSERT_TRUE(std::filesystem::exists(made));
    // 614403 * 512 = 314574336 bytes, the 3 sectors past 300 MB included.
    EXPECT_EQ(std::filesystem::file_size(made), kPartsSectors * 512);

    std::ifstream exported(made, std::ios::binary);
    std::ifstream reference(FixturePath("parts", "disk", "disk.raw"), std::ios::binary);
    std::vector<char> a(1 << 20), b(1 << 20);
    bool same = true;
    // The last read comes up short and ends the loop, but its bytes are compared first: after 300
    // full blocks of 1 MiB there are 1536 left. Comparing gcount also catches files of different
    // length.
    while (same && exported && reference) {
        exported.read(a.data(), static_cast<std::streamsize>(a.size()));
        reference.read(b.data(), static_cast<std::streamsize>(b.size()));
        same = exported.gcount() == reference.gcount() &&
               std::equal(a.begin(), a.begin() + exported.gcount(), b.begin());
    }
    EXPECT_TRUE(same);
    // Windows does not delete a file that this stream holds open, and remove_all below has to
    // delete it.
    exported.close();

    // Once more into the same folder: the counted name.
    Save(folder);
    WaitForTheEnd();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / L"1parts.vmdk.img"));
    EXPECT_TRUE(run.prompts.boxes.empty());
    std::filesystem::remove_all(folder);
}

// The Stop question holds the export: while it is up no chunk is copied and no box comes; No
// lets the export run to its end, Yes stops it, and the page then says how much of the disk
// the file holds instead of calling it saved. The file keeps its name.
TEST_F(PageExport, TheStopQuestionHoldsTheExportAndAStopIsSaidPlainly) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        PageHarness fresh;
        FakeExportFiles files;
        // Stops the worker at the end of the first chunk, so that Stop is pressed at a known 5
        // MiB.
        files.state.holdAtChunk = 1;
        fresh.exportFiles = &files;
        DriveParsingModes* p = OpenSearchPage(fresh, WideFixture("parts", "disk", "parts.vmdk"));
        ASSERT_NE(p, nullptr);
        const HWND window = p->Handle();
        PageHarness::Click(window, IDC_SEARCH_SAVE_DISK_IMAGE);
        fresh.prompts.boxes.clear();
        fresh.folders.choices.push_back(L"C:\\out");
        PageHarness::Click(window, IDC_SEARCH_SAVE_IMAGE);
        ASSERT_TRUE(p->ExportRunning());
        ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(files.state.heldChunkWritten, 0) == WAIT_OBJECT_0; }));

        constexpr wchar_t kStopQuestion[] = L"Are you sure to stop the running process?";
        std::uint64_t writtenWhileAsked = 0;
        std::size_t boxesWhileAsked = 0;
        // Runs while the question is up. The worker is released and given 300 ms of pumping; if
        // the question did not hold it, `written` would climb past 5 MiB in that time. The
        // predicate is constantly false, so PumpUntil uses the full time.
        fresh.prompts.whileAsked = [&](const std::wstring&) {
            SetEvent(files.state.release);
            PumpUntil([] { return false; }, 300);
            writtenWhileAsked = files.state.written.load();
            boxesWhileAsked = fresh.prompts.boxes.size();
        };
        fresh.prompts.answers[kStopQuestion] = yes;
        // The click returns after the question has been answered, so the values taken inside the
        // callback can be read on the next line.
        PageHarness::Click(window, IDC_SEARCH_STOP);
        EXPECT_EQ(writtenWhileAsked, 5u * 1048576) << "the export ran on under the question";
        // The question's own box is not on the list yet at that moment, so any box here would have
        // come from the export.
        EXPECT_EQ(boxesWhileAsked, 0u);
        ASSERT_TRUE(PumpUntil([&] { return !p->ExportRunning(); }, 120000));
        PumpPending();
        for (int id : {IDC_SEARCH_NEXT, IDC_SEARCH_BACK, IDC_SEARCH_SAVE_IMAGE, IDC_SEARCH_SAVE_DISK_IMAGE})
            EXPECT_TRUE(PageHarness::Enabled(window, id)) << id;
        ASSERT_EQ(files.state.madePaths.size(), 1u);
        EXPECT_EQ(files.state.madePaths[0], u"C:\\out\\parts.vmdk.img");
        if (!yes) {
            // After No the whole disk is written, 614403 * 512 bytes, and success is told in the
            // status line alone, without a second box.
            EXPECT_EQ(files.state.written.load(), kPartsSectors * 512);
            EXPECT_EQ(PageHarness::Text(window, IDC_SEARCH_STATUS), L"Image Saved,Choose any one of the mode and click next.");
            EXPECT_EQ(fresh.prompts.Texts(), std::vector<std::wstring>{kStopQuestion});
            continue;
        }
        // The first chunk, and what the file holds is what the text says.
        EXPECT_EQ(files.state.written.load(), 5u * 1048576);
        // The same sentence goes to the status line and to a box; its 5 MB are the 5 * 1048576
        // bytes counted above.
        const std::wstring stopped =
            L"The export was stopped: 5 MB of 300 MB were written. The image file is incomplete.";
        EXPECT_EQ(PageHarness::Text(window, IDC_SEARCH_STATUS), stopped);
        EXPECT_EQ(fresh.prompts.Texts(), (std::vector<std::wstring>{kStopQuestion, stopped}));
    }
}

TEST_F(PageExport, ProgressShowsTheSavedMegabytesAndGigabytes) {
    FakeExportFiles files;
    // Holding in the second chunk leaves the first one finished, so its progress text stays on the
    // page long enough to be read.
    files.state.holdAtChunk = 2;
    Open(&files);
    Save(L"C:\\out");
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(files.state.heldChunkWritten, 0) == WAIT_OBJECT_0; }));
    // The first chunk is done: its text reaches the status line while the worker waits.
    EXPECT_TRUE(PumpUntil([&] {
        // 5 / 1024 = 0.004883 GB. The total is 614403 / 2097152 = 0.292970; without the 3 extra
        // sectors it would read 0.292969, while the megabyte figure drops them.
        return PageHarness::Text(hwnd, IDC_SEARCH_STATUS) == L"5 MB of 300 MB or 0.004883 GB of 0.292970 GB Saved";
    }));
    EXPECT_TRUE(PageHarness::Shown(hwnd, IDC_SEARCH_PROGRESS));
    EXPECT_TRUE(PageHarness::Shown(hwnd, IDC_SEARCH_STOP));
    run.prompts.answers[L"Are you sure to stop the running process?"] = true;
    // Pressed while the second chunk is still held. That chunk is completed after the release and
    // no third is begun, hence 10 MiB below.
    PageHarness::Click(hwnd, IDC_SEARCH_STOP);
    SetEvent(files.state.release);
    WaitForTheEnd();
    EXPECT_EQ(files.state.written.load(), 10u * 1048576);
    ExpectControlsBack();
}

TEST_F(PageExport, WriteErrorsAndAFullDestinationAreShown) {
    // Windows code 112 (disk full) has a wording of its own, other codes are shown by number. A
    // failed write adds how much was written; a failed probe does not, as no write has been tried.
    const struct {
        std::uint32_t writeError, probeError;
        const wchar_t* box;
    } cases[] = {
        {112, 0,
         L"Insufficient Disk Space in saving Location\nThe export failed: 0 MB of 300 MB were written. The image file is "
         L"incomplete."},
        {5, 0,
         L"Error 5 while writing in File\nThe export failed: 0 MB of 300 MB were written. The image file is incomplete."},
        {0, 112, L"Insufficient Disk Space in saving Location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        PageHarness fresh;
        FakeExportFiles files;
        files.state.failWriteWith = c.writeError;
        files.state.failProbeWith = c.probeError;
        fresh.exportFiles = &files;
        DriveParsingModes* p = OpenSearchPage(fresh, WideFixture("parts", "disk", "parts.vmdk"));
        ASSERT_NE(p, nullptr);
        PageHarness::Click(p->Handle(), IDC_SEARCH_SAVE_DISK_IMAGE);
        fresh.prompts.boxes.clear();
        fresh.folders.choices.push_back(L"C:\\out");
        PageHarness::Click(p->Handle(), IDC_SEARCH_SAVE_IMAGE);
        ASSERT_TRUE(PumpUntil([&] { return !p->ExportRunning(); }, 60000));
        PumpPending();
        // The cause and the state of the file come together in a single box.
        ASSERT_EQ(fresh.prompts.boxes.size(), 1u);
        EXPECT_EQ(fresh.prompts.boxes[0].text, c.box);
        EXPECT_EQ(fresh.prompts.boxes[0].kind, FakePrompts::Kind::Information);
        EXPECT_EQ(files.state.written.load(), 0u);
        EXPECT_TRUE(PageHarness::Enabled(p->Handle(), IDC_SEARCH_NEXT));
        EXPECT_EQ(fresh.app.m_pDiskReader, nullptr);
    }
}

// An empty answer stands for a cancelled folder dialog: no worker starts, no path is shown and no
// box comes.
TEST_F(PageExport, ACancelledFolderChangesNothing) {
    Open();
    run.folders.choices.push_back(std::nullopt);
    PageHarness::Click(hwnd, IDC_SEARCH_SAVE_IMAGE);
    EXPECT_FALSE(page->ExportRunning());
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_SEARCH_OUTPUT_PATH), L"");
    EXPECT_TRUE(run.prompts.boxes.empty());
}

TEST_F(PageExport, CloseDuringTheExportStopsItFirst) {
    FakeExportFiles files;
    files.state.holdAtChunk = 1;
    Open(&files);
    Save(L"C:\\out");
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(files.state.heldChunkWritten, 0) == WAIT_OBJECT_0; }));
    run.prompts.answers[wizard::WizardPage::kCloseQuestion] = true;
    // The worker is held inside its first write; Close must wait for it, not free it.
    std::thread releaser([&] {
        // A separate thread has to do this, because SendMessageW below keeps the test thread
        // inside the Close handler until it is done. The delay gives Close time to reach its wait
        // while the worker is still held.
        Sleep(300);
        SetEvent(files.state.release);
    });
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Joined before `files` goes out of scope, since the thread uses its event.
    releaser.join();
    // Checked without pumping: the export must be over by the time the Close command returns.
    EXPECT_FALSE(page->ExportRunning());
    // The chunk in hand was completed and no further one was started.
    EXPECT_EQ(files.state.written.load(), 5u * 1048576);
    EXPECT_TRUE(TakeQuit());
    // The program ends: no box after the question.
    EXPECT_EQ(run.prompts.Texts(), std::vector<std::wstring>{wizard::WizardPage::kCloseQuestion});
    ASSERT_FALSE(run.urls.opened.empty());
    EXPECT_EQ(run.urls.opened.back().url, L"microsoft-edge:" + run.settings.homePage);
    EXPECT_EQ(run.urls.opened.back().showCommand, SW_SHOWNORMAL);
}

}  // namespace
}  // namespace vanterra::test
