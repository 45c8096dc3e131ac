// The raw-recovery page and the signature editor on a small volume made here: the default
// settings file the build places beside this program, Parse and its job, the tree and the list,
// Save; the editor's records byte for byte against the engine's codec.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/raw/RawRecoveryDialog.h"
#include "app/raw/RawSettingDlg.h"
#include "app/res/RawRecoveryIds.h"
#include "app/res/RawSettingIds.h"
#include "engine/base/ByteSource.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/raw/RawSettingFields.h"
#include "engine/raw/RawSignatureSetting.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/support/MouseInput.h"
#include "tests/ui/support/ScreenCapture.h"
#include "tests/ui/support/PageScanHarness.h"

namespace vanterra::test {
namespace {

using raw::RawRecoveryDialog;

constexpr std::size_t MiB = 1048576;

// A file that is missing or cannot be opened gives an empty vector, so comparing it with planted
// bytes fails as an ordinary mismatch. Binary mode keeps line-ending bytes such as 0D 0A as they
// are on disk.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in `folder`, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted as text before they are
    // compared. As text "16384.png" comes before "4096.jpg".
    std::sort(names.begin(), names.end());
    return names;
}

// One file laid into the test volume: the byte offset where it starts, its exact content, and the
// text its tree item must show, which is the offset, a space and the extension.
struct Planted {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    std::wstring item;
};

// Fills `size` bytes with 0x33, then lays `head` over the front and `tail` over the end, so `size`
// must be at least as long as each of them. For the jpg that is 4 head bytes, 2996 of filler and 2
// tail bytes, 3002 in all. None of the planted signatures contains 0x33, so the filler cannot
// complete one early.
std::vector<std::uint8_t> Made(std::vector<std::uint8_t> head, std::size_t size, std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> bytes(size, 0x33);
    std::copy(head.begin(), head.end(), bytes.begin());
    std::copy(tail.begin(), tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return bytes;
}

// Three pictures and an archive, each closed by its end signature.
const std::vector<Planted>& PlantedFiles() {
    // The order counts: tests take the jpg as [0], the png as [1] and the zip as [3], and the
    // expected tree order follows these rising offsets. Each offset is a multiple of 512, so each
    // file starts on a sector, and none reaches the next: the jpg ends at 4096 + 3002 = 7098, well
    // before 16384.
    static const std::vector<Planted> files = {
        {4096, Made({0xFF, 0xD8, 0xFF, 0xE0}, 3002, {0xFF, 0xD9}), L"4096 .jpg"},
        {16384, Made({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, 2008, {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}),
         L"16384 .png"},
        {32768, Made({0x47, 0x49, 0x46, 0x38, 0x39, 0x61}, 1002, {0x00, 0x3B}), L"32768 .gif"},
        {65536, Made({0x50, 0x4B, 0x03, 0x04}, 504, {0x50, 0x4B, 0x05, 0x06}), L"65536 .zip"},
    };
    return files;
}

// The background byte 0x11 occurs in no planted signature and differs from the files' own filler,
// so whatever is found has to come from the planted files. The last of them ends at 65536 + 504 =
// 66040, far inside the 2 MiB.
std::vector<std::uint8_t> VolumeBytes() {
    std::vector<std::uint8_t> volume(2 * MiB, 0x11);
    for (const Planted& p : PlantedFiles()) std::copy(p.bytes.begin(), p.bytes.end(), volume.begin() + static_cast<std::ptrdiff_t>(p.offset));
    return volume;
}

// Takes the place of the wizard page that hands a volume to the raw-recovery page. Its fields are
// public so that a test can change what the page is told before it presses Parse.
class FakeRawOwner final : public raw::RawPageOwner {
public:
    VolumeInfo volume;
    readWriteInterface* reader = nullptr;
    // The answer RebuildReader gives. False makes Parse refuse with "file not opened..".
    bool opens = true;
    // Counts the requests for a fresh reader; two parses are expected to make two.
    int rebuilds = 0;

    HWND Window() const override { return nullptr; }
    const VolumeInfo& Volume() const override { return volume; }
    readWriteInterface* Reader() const override { return reader; }
    bool RebuildReader() override {
        ++rebuilds;
        return opens;
    }
};

// Builds the page on the planted volume and takes it down again. The page is given references to
// `run` and `*m_services` and, through its owner, a pointer to `reader`, so the destructor
// destroys the window in its body, while those members still live.
class RawPageRun {
public:
    PageHarness run;
    // Shared between the reader and the tests: the page reads through it while a test closes it to
    // hold a worker at a read, opens it to let the worker go on, and counts reads with Reads(). A
    // held read is already counted, which is how tests know that the worker has arrived.
    std::shared_ptr<GatedSource> source =
        std::make_shared<GatedSource>(std::make_unique<MemoryByteSource>(VolumeBytes()));
    MemoryDiskReader reader{std::shared_ptr<const ByteSource>(source)};
    // Not owned here. The owner object is moved into the page, so this pointer is good only as
    // long as the page is.
    FakeRawOwner* owner = nullptr;
    RawRecoveryDialog* page = nullptr;
    HWND hwnd = nullptr;

    // Fills in the owner before the page is created, because the page takes it over at that point.
    // If creation fails, `page` and `hwnd` stay null, and the first test checks for that.
    RawPageRun() {
        auto made = std::make_unique<FakeRawOwner>();
        made->volume.m_strFileSystem = u"RAW";
        made->volume.m_strSize = u"2  MB";
        // 2 MiB in sectors of 512 bytes is 4096, which agrees with the size of VolumeBytes().
        made->volume.m_nTotalSectors = 2 * MiB / 512;
        made->reader = &reader;
        // Taken before the move below, which leaves `made` empty.
        owner = made.get();
        m_services = std::make_unique<wizard::Services>(run.Services());
        page = ui::Dialog::CreateOwned(std::make_unique<RawRecoveryDialog>(run.app, *m_services, std::move(made)), nullptr);
        hwnd = page ? page->Handle() : nullptr;
        if (page) page->Show(SW_SHOW);
    }
    ~RawPageRun() {
        // Comes first, since a test that stops at a failed assertion can leave the source closed
        // with a worker held at a read, and that worker could not end while the window is being
        // destroyed.
        source->Open();
        // The window may already be gone when a test has closed the page, hence the check before
        // destroying it.
        if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
        PumpPending();
        TakeQuit();
    }

    void Click(int id) const { PageHarness::Click(hwnd, id); }
    // Keeps messages flowing until the page is idle and returns false if a minute passes first.
    // The source must be open by then, or a held worker uses up the whole wait. Callers assert the
    // result, because the tree and the boxes are final only once the job has ended.
    bool WaitForJob(DWORD timeoutMs = 60000) const { return PumpUntil([this] { return !page->Busy(); }, timeoutMs); }
    std::wstring Status() const { return PageHarness::Text(hwnd, IDC_RAW_STATUS); }

    // Reads one level only, in the order the tree shows it, so a comparison checks order as well
    // as content.
    std::vector<std::wstring> Children(HTREEITEM parent) const {
        std::vector<std::wstring> texts;
        for (HTREEITEM item = page->m_tree.GetChildItem(parent); item; item = page->m_tree.GetNextSiblingItem(item))
            texts.push_back(page->m_tree.GetTreeItemText(item));
        return texts;
    }
    // Matches the whole text, the file count included: "Pictures (3)" is not found when the tree
    // says "Pictures (2)". Null means no such item, which one test uses as its proof that a
    // category has no files.
    HTREEITEM Child(HTREEITEM parent, const std::wstring& text) const {
        for (HTREEITEM item = page->m_tree.GetChildItem(parent); item; item = page->m_tree.GetNextSiblingItem(item))
            if (page->m_tree.GetTreeItemText(item) == text) return item;
        return nullptr;
    }

private:
    // Held by pointer because it is made in the constructor's body. Declared after `run`, from
    // which it is built, so it is destroyed before it.
    std::unique_ptr<wizard::Services> m_services;
};

// Checks the whole result of a full carve of PlantedFiles(). The assertion inside leaves only this
// function, so a calling test goes on after a failure here.
void ExpectListing(RawPageRun& raw) {
    ui::ResultTree& tree = raw.page->m_tree;
    const HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree.GetTreeItemText(root), L"RAW RECOVERY ");
    // A second root would mean that a new parse had added to the old tree instead of replacing it.
    EXPECT_EQ(tree.GetNextSiblingItem(root), nullptr);
    // Categories without files are still listed, but carry no count.
    EXPECT_EQ(raw.Children(root), (std::vector<std::wstring>{L"Pictures (3)", L"Audio", L"Video", L"Documents", L"Archives (1)"}));
    EXPECT_EQ(raw.Children(raw.Child(root, L"Pictures (3)")),
              (std::vector<std::wstring>{L"4096 .jpg", L"16384 .png", L"32768 .gif"}));
    EXPECT_EQ(raw.Children(raw.Child(root, L"Archives (1)")), (std::vector<std::wstring>{L"65536 .zip"}));
}

TEST(PageRawRecovery, OpensWithTheDefaultFileAndItsControls) {
    RawPageRun raw;
    ASSERT_NE(raw.page, nullptr);
    const std::wstring path = PageHarness::Text(raw.hwnd, IDC_RAW_SETTINGS_PATH);
    EXPECT_TRUE(path.ends_with(L"\\FileSetting.txt")) << path;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path))) << "the build places it beside the program";
    EXPECT_TRUE(PageHarness::Checked(raw.hwnd, IDC_RAW_LOAD_DEFAULT));
    EXPECT_EQ(PageHarness::Text(raw.hwnd, IDC_RAW_LOAD_DEFAULT), L"Load Default Items ");
    // These belong to a running job or to a later step, so a page that has just opened must not
    // show them.
    for (int id : {IDC_RAW_PROGRESS, IDC_RAW_PAUSE, IDC_RAW_RESUME, IDC_RAW_STOP, IDC_RAW_BROWSE, IDC_RAW_OUTPUT_FOLDER})
        EXPECT_FALSE(PageHarness::Shown(raw.hwnd, id)) << id;
    EXPECT_EQ(raw.Status(), L"Please select parse button to scan the default file.");
    EXPECT_EQ(raw.page->Tips().TextOf(GetDlgItem(raw.hwnd, IDC_RAW_STATUS)), raw.Status()) << "where the pointer rests";
    EXPECT_EQ(raw.page->Tips().TextOf(GetDlgItem(raw.hwnd, IDC_RAW_PARSE)), L"Parse");
    EXPECT_EQ(raw.page->Tips().TextOf(GetDlgItem(raw.hwnd, IDC_RAW_SETTING)), L"Setting");
}

TEST(PageRawRecovery, ParseListsEachFileOnceAndASecondParseRebuildsTheTree) {
    RawPageRun raw;
    // What stands in the status line under each box: the end, not a working text.
    std::vector<std::wstring> statusUnderBoxes;
    // Runs while each message box is up, so it records the status line as the user would see it
    // behind the box, which a check after the job has ended could not do.
    raw.run.prompts.whileShown = [&](const std::wstring&) { statusUnderBoxes.push_back(raw.Status()); };
    for (int pass = 0; pass < 2; ++pass) {
        raw.Click(IDC_RAW_PARSE);
        ASSERT_TRUE(raw.WaitForJob());
        ExpectListing(raw);
        // The prompts add up over both passes, so the count is 1 after the first and 2 after the
        // second. One box too many in either pass breaks the match.
        EXPECT_EQ(raw.run.prompts.Count(L"done.."), pass + 1);
        EXPECT_EQ(statusUnderBoxes, std::vector<std::wstring>(pass + 1, L"Processing done"));
        EXPECT_EQ(raw.Status(), L"Processing done");
        EXPECT_FALSE(PageHarness::Shown(raw.hwnd, IDC_RAW_STOP));
        for (int id : {IDC_RAW_PARSE, IDC_RAW_SETTING, IDC_RAW_SAVE, IDC_RAW_BACK})
            EXPECT_TRUE(PageHarness::Enabled(raw.hwnd, id)) << id;
    }
    EXPECT_EQ(raw.owner->rebuilds, 2);

    // A category lists its files; the root and a file list nothing.
    const HTREEITEM root = raw.page->m_tree.GetRootItem();
    // Calls the page's handler directly with the tree item in the last argument, so no mouse
    // message is involved. The list has to hold three rows before row 1, the second file, is read.
    raw.page->OnTreeItemClicked(0, reinterpret_cast<LPARAM>(raw.Child(root, L"Pictures (3)")));
    ASSERT_EQ(raw.page->m_list.Count(), 3);
    EXPECT_EQ(raw.page->m_list.ItemText(1, 0), L"16384 .png");
    // Follows a click that filled the list, so a count of zero shows that the old rows were
    // removed.
    raw.page->OnTreeItemClicked(0, reinterpret_cast<LPARAM>(root));
    EXPECT_EQ(raw.page->m_list.Count(), 0);
}

// Puts in the settings path a file of two records: a sound one, then the same one as `spoil`
// leaves it.
void UseFileWithBadSecondRecord(RawPageRun& raw, const TempFolder& temp,
                                const std::function<void(RawSignatureSetting&)>& spoil) {
    RawSettingTexts t;
    t.extension = u"abc";
    t.startSignature = u"1,2,3";
    RawSignatureSetting record;
    // The second argument is the byte offset of the record in its file, 0 for the first. The three
    // bytes of "1,2,3" give a start signature of length 3, which the spoiled cases build on.
    BuildSettingRecord(t, 0, record);
    std::vector<std::uint8_t> file;
    AppendRecord(file, record);
    // The sound record is already in `file` as bytes, so changing `record` now affects only the
    // second copy. Records are numbered from 0 in the messages, so the spoiled one is reported as
    // "Record 1".
    spoil(record);
    AppendRecord(file, record);
    PageHarness::SetText(raw.hwnd, IDC_RAW_SETTINGS_PATH, temp.Write("bad-record.txt", file).wstring());
}

TEST(PageRawRecovery, RefusalsStopParseBeforeAnyCarve) {
    struct Case {
        const char* name;
        // Runs on a newly opened page, before Parse is pressed.
        std::function<void(RawPageRun&, const TempFolder&)> setUp;
        std::wstring box;
        // Used by the cases that give no status of their own: after those refusals the status line
        // also ends on this text.
        std::wstring status = L"Processing done";
    };
    const Case cases[] = {
        {"the default file missing beside the program",
         [](RawPageRun& raw, const TempFolder& temp) {
             // Points both the page's own path and the visible field at an empty temporary folder,
             // so the default file is looked for where there is none. The default box stays
             // ticked.
             raw.page->m_strSettingsPath = (temp.Path() / "FileSetting.txt").wstring();
             PageHarness::SetText(raw.hwnd, IDC_RAW_SETTINGS_PATH, raw.page->m_strSettingsPath);
         },
         L"Cannot open the selected file"},
        {"no settings at all",
         [](RawPageRun& raw, const TempFolder&) {
             // BM_SETCHECK changes the box without sending the page a click, so the path is
             // cleared separately on the next line.
             SendMessageW(GetDlgItem(raw.hwnd, IDC_RAW_LOAD_DEFAULT), BM_SETCHECK, BST_UNCHECKED, 0);
             PageHarness::SetText(raw.hwnd, IDC_RAW_SETTINGS_PATH, L"");
         },
         L"enter the info file first.."},
        {"a bad settings file",
         [](RawPageRun& raw, const TempFolder& temp) {
             // The file exists and opens, but 200 bytes of 1 are not accepted as settings, so the
             // box differs from that of a missing file.
             PageHarness::SetText(raw.hwnd, IDC_RAW_SETTINGS_PATH,
                                  temp.Write("bad.txt", std::vector<std::uint8_t>(200, 1)).wstring());
         },
         L"Please select a valid file.."},
        {"a settings file with a bad record",
         [](RawPageRun& raw, const TempFolder& temp) {
             UseFileWithBadSecondRecord(raw, temp, [](RawSignatureSetting& record) {
                 // The three signature bytes would lie at 510, 511 and 512, while a sector's last
                 // byte is 511.
                 record.startOffset = 510;  // the signature would reach past the sector
             });
         },
         L"Please select a valid file..", L"Record 1 of the settings file is not valid."},
        {"a settings file whose start signature blank space matches",
         [](RawPageRun& raw, const TempFolder& temp) {
             UseFileWithBadSecondRecord(raw, temp, [](RawSignatureSetting& record) {
                 // 2A stands for any byte, so the pattern asks only for zeros. The record was
                 // built with three signature bytes, so the length has to be raised to 4 for the
                 // last one to count.
                 record.startSignature = {0x00, 0x2A, 0x00, 0x00};  // every sector of zeros would be a file
                 record.startLength = 4;
             });
         },
         L"Please select a valid file..", L"Record 1: its starting signature matches blank space."},
        {"a volume under a MiB", [](RawPageRun& raw, const TempFolder&) { raw.owner->volume.m_strSize = u"0  MB"; },
         L"zero size volume.."},
        {"an image that cannot be opened again", [](RawPageRun& raw, const TempFolder&) { raw.owner->opens = false; },
         L"file not opened.."},
    };
    for (const Case& c : cases) {
        // A new page for each case, because the whole list of boxes is compared and must hold this
        // case's box alone.
        RawPageRun raw;
        TempFolder temp("raw-page");
        c.setUp(raw, temp);
        raw.Click(IDC_RAW_PARSE);
        // Checked straight after the click without waiting: a refusal is settled inside the click
        // and leaves no job running.
        EXPECT_FALSE(raw.page->Busy()) << c.name;
        EXPECT_EQ(raw.run.prompts.Texts(), std::vector<std::wstring>{c.box}) << c.name;
        EXPECT_EQ(raw.Status(), c.status) << c.name;
        EXPECT_EQ(raw.page->m_tree.Count(), 0) << c.name;
        // Not one read of the volume: the refusal comes before the carve touches it.
        EXPECT_EQ(raw.source->Reads(), 0) << c.name;
        for (int id : {IDC_RAW_PARSE, IDC_RAW_SETTING, IDC_RAW_BACK}) EXPECT_TRUE(PageHarness::Enabled(raw.hwnd, id)) << c.name;
        EXPECT_FALSE(PageHarness::Shown(raw.hwnd, IDC_RAW_STOP)) << c.name;
    }
}

TEST(PageRawRecovery, ParseSettingAndSaveWaitForTheCarveAndStopEndsIt) {
    RawPageRun raw;
    // Closed before Parse so that the carve cannot finish while the checks below look at the page
    // in its busy state.
    raw.source->Close();
    raw.Click(IDC_RAW_PARSE);
    ASSERT_TRUE(PumpUntil([&] { return raw.source->Reads() > 0; }));
    for (int id : {IDC_RAW_PARSE, IDC_RAW_SETTING, IDC_RAW_SAVE, IDC_RAW_BACK, IDC_RAW_CHOOSE_SETTINGS, IDC_RAW_SETTINGS_PATH,
                   IDC_RAW_LOAD_DEFAULT})
        EXPECT_FALSE(PageHarness::Enabled(raw.hwnd, id)) << id;
    EXPECT_TRUE(PageHarness::Shown(raw.hwnd, IDC_RAW_STOP));
    raw.Click(IDC_RAW_PAUSE);
    EXPECT_EQ(raw.Status(), L"Pause button pressed");
    // Pressed while the job is paused, so this also shows that Stop ends a paused carve.
    raw.Click(IDC_RAW_STOP);
    EXPECT_EQ(raw.Status(), L"Stop button pressed.Please wait for the process to stop");
    // The worker is still held at its read and can act on Stop only after this. Waiting for the
    // job first would run into the time limit.
    raw.source->Open();
    ASSERT_TRUE(raw.WaitForJob());
    // A stopped carve is not called done: its box and its status say what the tree holds.
    EXPECT_EQ(raw.run.prompts.Count(L"done.."), 0);
    EXPECT_EQ(raw.run.prompts.Texts(), std::vector<std::wstring>{RawRecoveryDialog::kCarveStoppedText});
    EXPECT_EQ(raw.Status(), RawRecoveryDialog::kCarveStoppedText);
    EXPECT_TRUE(PageHarness::Enabled(raw.hwnd, IDC_RAW_PARSE));
    // Parse comes back but the file chooser does not; the default box is still ticked on this
    // page.
    EXPECT_FALSE(PageHarness::Enabled(raw.hwnd, IDC_RAW_CHOOSE_SETTINGS));

    // The next carve runs to its end and says so again.
    raw.Click(IDC_RAW_PARSE);
    ASSERT_TRUE(raw.WaitForJob());
    ExpectListing(raw);
    // One, not two: the stopped carve added no such box, and this one did.
    EXPECT_EQ(raw.run.prompts.Count(L"done.."), 1);
    EXPECT_EQ(raw.Status(), L"Processing done");
}

// While the close question is up the carve, or the save, waits at its next check and no box
// comes on top of the question; No lets the job run to its end, Yes ends the program with no
// further box.
TEST(PageRawRecovery, TheCloseQuestionHoldsTheCarveAndTheSave) {
    for (const bool save : {false, true}) {
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(save ? "save" : "carve") + (yes ? ", Yes" : ", No"));
            RawPageRun raw;
            TempFolder out("raw-close");
            if (save) {
                raw.Click(IDC_RAW_PARSE);
                ASSERT_TRUE(raw.WaitForJob());
                const HTREEITEM root = raw.page->m_tree.GetRootItem();
                for (const wchar_t* category : {L"Pictures (3)", L"Archives (1)"})
                    raw.page->m_tree.SetItemCheck(raw.Child(root, category), true);
                // Removes the "done.." of the preparing carve, so the full comparison below sees
                // only the boxes that follow. The folder choice is queued next, because Save asks
                // for it during the click.
                raw.run.prompts.boxes.clear();
                raw.run.folders.choices.push_back(out.Wide());
            }
            // The preparing carve has already read the volume, so the wait below looks for a rise
            // above this number and not above zero.
            const int readsBefore = raw.source->Reads();
            raw.source->Close();
            raw.Click(save ? IDC_RAW_SAVE : IDC_RAW_PARSE);
            ASSERT_TRUE(PumpUntil([&] { return raw.source->Reads() > readsBefore; }));
            // Kept apart because it is needed after the page has gone.
            const HWND hwnd = raw.hwnd;
            WhileAsked asked;
            // Set up, like the scripted answer, before the close command: SendMessageW returns
            // only after the page has handled it, when the question has already been asked and
            // answered.
            asked.Watch(raw.run.prompts, *raw.source);
            raw.run.prompts.answers[wizard::WizardPage::kCloseQuestion] = yes;
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            EXPECT_EQ(asked.reads, 0) << "the job ran on under the question";
            EXPECT_EQ(asked.boxes, 0u);
            if (yes) {
                EXPECT_FALSE(IsWindow(hwnd));
                EXPECT_TRUE(TakeQuit());
                EXPECT_EQ(raw.run.prompts.Texts(), std::vector<std::wstring>{wizard::WizardPage::kCloseQuestion});
                // The window and the page are gone. Clearing both keeps the destructor from acting
                // on a handle that Windows may have given to another window.
                raw.hwnd = nullptr;
                raw.page = nullptr;
                continue;
            }
            ASSERT_TRUE(raw.WaitForJob()) << "No did not resume the job";
            EXPECT_FALSE(TakeQuit());
            // The order matters: the question comes first, and the job's own closing box only
            // after No has let it finish.
            EXPECT_EQ(raw.run.prompts.Texts(), (std::vector<std::wstring>{wizard::WizardPage::kCloseQuestion,
                                                                           save ? L"Saving process done" : L"done.."}));
            if (save) {
                // Both ticked categories together: three pictures and one archive.
                EXPECT_EQ(raw.Status(), L"4 file(s) saved");
                EXPECT_EQ(ReadFile(out.Path() / "65536.zip"), PlantedFiles()[3].bytes);
            } else {
                ExpectListing(raw);
                EXPECT_EQ(raw.Status(), L"Processing done");
            }
        }
    }
}

// A carve that meets the bound on found files ends there and says so, not "done..".
TEST(PageRawRecovery, TheBoundOnFoundFilesEndsTheCarveAndSaysSo) {
    RawPageRun raw;
    raw.source->Close();
    raw.Click(IDC_RAW_PARSE);
    // The worker waits at its first read, before it looks at the bound.
    ASSERT_TRUE(PumpUntil([&] { return raw.source->Reads() > 0; }));
    // Set while the worker is held. Two is one less than the number of pictures, so the carve has
    // to end between the png at 16384 and the gif at 32768.
    raw.page->m_pCarver->m_nMaxHits = 2;
    raw.source->Open();
    ASSERT_TRUE(raw.WaitForJob());
    // The second hit starts at 16384, and the carve ends at the next sector: 16384 + 512 = 16896.
    EXPECT_EQ(raw.run.prompts.Texts(),
              std::vector<std::wstring>{L"The scan ended early: it found 2 files, the most one scan lists. The list holds the "
                                        L"files found before byte 16896 of the volume; the rest was not scanned."});
    EXPECT_EQ(raw.Status(), L"Scan ended at the limit of 2 found files");
    const HTREEITEM root = raw.page->m_tree.GetRootItem();
    EXPECT_EQ(raw.Children(raw.Child(root, L"Pictures (2)")), (std::vector<std::wstring>{L"4096 .jpg", L"16384 .png"}));
    // The zip at 65536 lies beyond the point where the carve ended, so no archive is counted.
    EXPECT_EQ(raw.Child(root, L"Archives (1)"), nullptr);
    for (int id : {IDC_RAW_PARSE, IDC_RAW_SETTING, IDC_RAW_SAVE, IDC_RAW_BACK}) EXPECT_TRUE(PageHarness::Enabled(raw.hwnd, id)) << id;
}

TEST(PageRawRecovery, SaveWritesTheTickedFiles) {
    RawPageRun raw;
    raw.Click(IDC_RAW_PARSE);
    ASSERT_TRUE(raw.WaitForJob());
    // Nothing is ticked yet, so Save has to answer with a request to select something.
    raw.Click(IDC_RAW_SAVE);
    EXPECT_EQ(raw.run.prompts.Texts().back(), L"Please Select item from tree to save");

    TempFolder out("raw-save");
    const HTREEITEM root = raw.page->m_tree.GetRootItem();
    // One file is ticked by itself and the other through its category, so both ways of choosing
    // are covered in a single save.
    raw.page->m_tree.SetItemCheck(raw.Child(raw.Child(root, L"Pictures (3)"), L"16384 .png"), true);
    raw.page->m_tree.SetItemCheck(raw.Child(root, L"Archives (1)"), true);
    raw.run.folders.choices.push_back(out.Wide());
    raw.Click(IDC_RAW_SAVE);
    ASSERT_TRUE(raw.WaitForJob());
    EXPECT_EQ(raw.run.folders.titles.back(), L"Please choose a folder.");
    EXPECT_EQ(raw.run.prompts.Texts().back(), L"Saving process done");
    EXPECT_EQ(raw.Status(), L"2 file(s) saved");
    // An exact list, so it also shows that the unticked jpg and gif were not written. The saved
    // names drop the space that the tree texts have before the dot.
    EXPECT_EQ(FileNames(out.Path()), (std::vector<std::string>{"16384.png", "65536.zip"}));
    EXPECT_EQ(ReadFile(out.Path() / "16384.png"), PlantedFiles()[1].bytes);
    EXPECT_EQ(ReadFile(out.Path() / "65536.zip"), PlantedFiles()[3].bytes);
}

// What a mouse user ticks is what Save writes: a category's box ticks its files, a file's box
// clears one of them, another category's file is ticked on its own.
TEST(PageRawRecovery, SaveWritesWhatTheMouseTicked) {
    RawPageRun raw;
    raw.Click(IDC_RAW_PARSE);
    ASSERT_TRUE(raw.WaitForJob());
    ui::ResultTree& tree = raw.page->m_tree;
    const HTREEITEM root = tree.GetRootItem();
    const HTREEITEM pictures = raw.Child(root, L"Pictures (3)");
    const HTREEITEM archives = raw.Child(root, L"Archives (1)");
    // Checked before the two items are used as parents in the lookups below.
    ASSERT_TRUE(pictures && archives);
    const HTREEITEM jpg = raw.Child(pictures, L"4096 .jpg");
    const HTREEITEM png = raw.Child(pictures, L"16384 .png");
    const HTREEITEM gif = raw.Child(pictures, L"32768 .gif");
    const HTREEITEM zip = raw.Child(archives, L"65536 .zip");
    ASSERT_TRUE(jpg && png && gif && zip);
    constexpr int C = ui::ResultTree::kUnchecked, T = ui::ResultTree::kChecked, P = ui::ResultTree::kPartial;

    // The states in each row follow the order of this item list. Ticking the pictures leaves the
    // root partial because the archives are clear; clearing the gif makes the pictures partial
    // too; ticking the zip fills its category, whose only file it is, but the root stays partial
    // because of the gif.
    ExpectBoxClicks(tree, {root, pictures, jpg, png, gif, archives, zip},
                    {
                        {"tick the pictures", pictures, 1, {P, T, T, T, T, C, C}},
                        {"clear the gif", gif, 1, {P, P, T, T, C, C, C}},
                        {"tick the zip", zip, 1, {P, P, T, T, C, T, T}},
                    });

    TempFolder out("raw-mouse-save");
    raw.run.folders.choices.push_back(out.Wide());
    raw.Click(IDC_RAW_SAVE);
    ASSERT_TRUE(raw.WaitForJob());
    EXPECT_EQ(raw.run.prompts.Texts().back(), L"Saving process done");
    EXPECT_EQ(FileNames(out.Path()), (std::vector<std::string>{"16384.png", "4096.jpg", "65536.zip"}));
    EXPECT_EQ(ReadFile(out.Path() / "4096.jpg"), PlantedFiles()[0].bytes);
    EXPECT_EQ(ReadFile(out.Path() / "16384.png"), PlantedFiles()[1].bytes);
    EXPECT_EQ(ReadFile(out.Path() / "65536.zip"), PlantedFiles()[3].bytes);
}

// ---- the signature editor ----

class EditorRun {
public:
    // The members depend on each other in this order: `services` is made from `run`, and `editor`
    // refers to `services`. Reordering them would use one before it is built.
    PageHarness run;
    wizard::Services services = run.Services();
    raw::RawSettingDlg editor{services, nullptr};
    TempFolder temp{"raw-editor"};

    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a constructor.
    EditorRun() { EXPECT_TRUE(editor.Create()); }
    ~EditorRun() {
        // Close() may already have destroyed the window, so it is checked first. This runs before
        // any member is destroyed, so the editor's window is gone before `temp` is.
        if (editor.Handle() && IsWindow(editor.Handle())) DestroyWindow(editor.Handle());
        PumpPending();
    }
    void Click(int id) const { SendMessageW(editor.Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Set(int id, const std::wstring& text) const { PageHarness::SetText(editor.Handle(), id, text); }
    void Choose(const std::filesystem::path& path) {
        // The scripted choice has to be waiting before the click, because the click opens the
        // picker and returns only when it has been handled.
        run.files.choices.push_back(ui::IFilePicker::Choice{path.wstring(), 1});
        Click(IDC_SETTING_CHOOSE_TARGET);
    }
    // Fills the fields as `texts` says and presses Save.
    void Save(const RawSettingTexts& t) const {
        // The fields are written even when their text is empty, so nothing is left from an earlier
        // save: Bmp() after Png() clears the end signature.
        Set(IDC_SETTING_EXTENSION, Utf16ToWide(t.extension));
        Set(IDC_SETTING_START, Utf16ToWide(t.startSignature));
        Set(IDC_SETTING_START_OFFSET, Utf16ToWide(t.startOffset));
        Set(IDC_SETTING_END, Utf16ToWide(t.endSignature));
        Set(IDC_SETTING_SIZE_OFFSET, Utf16ToWide(t.sizeFieldOffset));
        Set(IDC_SETTING_SIZE_BYTES, Utf16ToWide(t.sizeFieldBytes));
        SendMessageW(GetDlgItem(editor.Handle(), IDC_SETTING_INCLUDES_HEADER), BM_SETCHECK,
                     t.sizeIncludesHeader ? BST_CHECKED : BST_UNCHECKED, 0);
        Set(IDC_SETTING_HEADER_SIZE, Utf16ToWide(t.headerSize));
        Set(IDC_SETTING_SKIP, Utf16ToWide(t.skipSize));
        Set(IDC_SETTING_APPROXIMATE, Utf16ToWide(t.approximateSize));
        Set(IDC_SETTING_CATEGORY, Utf16ToWide(t.category));
        Click(IDC_SETTING_SAVE);
    }
    // The tests call this before they read what the editor has written, so that they look at the
    // file after the editor is finished with it.
    void Close() {
        DestroyWindow(editor.Handle());
        PumpPending();
    }
};

// The kind of record whose files end at a signature. Together with Bmp() it covers both ways of
// finding a file's end.
RawSettingTexts Png() {
    RawSettingTexts t;
    t.extension = u"png";
    t.startSignature = u"0x89,0x50,0x4E,0x47";
    t.endSignature = u"0x49,0x45,0x4E,0x44,0xAE,0x42,0x60,0x82";
    t.approximateSize = u"20971520";
    t.category = u"Pictures";
    return t;
}

// The kind of record whose size is read from the file: a BMP keeps its total size, header
// included, in 4 bytes at offset 2. The signature is written without 0x and with a space, unlike
// the one in Png(). The approximate size of 3000000000 is above 2147483647, so it would not
// survive a signed 32-bit number.
RawSettingTexts Bmp() {
    RawSettingTexts t;
    t.extension = u"bmp";
    t.startSignature = u"42, 4D";
    t.sizeFieldOffset = u"2";
    t.sizeFieldBytes = u"4";
    t.sizeIncludesHeader = true;
    t.approximateSize = u"3000000000";
    t.category = u"Pictures";
    return t;
}

TEST(PageRawSetting, TwoRecordsAreTheCodecsBytesAndARefusalWritesNothing) {
    EditorRun e;
    const std::filesystem::path path = e.temp.Path() / "mine.txt";
    e.Choose(path);
    // The file does not exist yet, so there is nothing to ask about replacing.
    EXPECT_TRUE(e.run.files.replaceQuestions.empty());
    EXPECT_EQ(PageHarness::Text(e.editor.Handle(), IDC_SETTING_TARGET), path.wstring());
    e.Save(Png());
    e.Save(Bmp());
    RawSettingTexts tooLong = Png();
    // Eleven bytes, one more than a signature may hold.
    tooLong.startSignature = u"1,2,3,4,5,6,7,8,9,10,11";
    e.Save(tooLong);
    RawSettingTexts negative = Png();
    negative.approximateSize = u"-5";
    e.Save(negative);
    RawSettingTexts blank = Png();
    // Without the 2A only FF remains, a single value, and the rule asks for two different ones.
    blank.startSignature = u"0xFF,0x2A,0xFF";
    e.Save(blank);
    // Five saves and five boxes, in order: two accepted, then three refused, each for its own
    // reason.
    EXPECT_EQ(e.run.prompts.Texts(),
              (std::vector<std::wstring>{L"everything initialized well.....", L"everything initialized well.....",
                                         L"A signature holds at most 10 bytes.", L"Sizes must be whole numbers of 0 or more.",
                                         L"The starting signature matches blank space, so every empty sector would be a "
                                         L"file: it needs two different byte values besides 2A (any byte)."}));
    e.Close();

    std::vector<std::uint8_t> expected;
    RawSignatureSetting record;
    // An empty text means the record was built; otherwise the text is the reason for the refusal.
    ASSERT_EQ(BuildSettingRecord(Png(), 0, record), u"");
    AppendRecord(expected, record);
    // The second record is built with its own position in the file, one record size in, and so
    // matches the editor only if that keeps the same count.
    ASSERT_EQ(BuildSettingRecord(Bmp(), kSettingRecordSize, record), u"");
    AppendRecord(expected, record);
    // Equal to two records exactly, which also shows that the three refused saves added nothing.
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(PageRawSetting, AnExistingFileIsAskedAboutThenEmptied) {
    EditorRun e;
    // Three records' worth of the byte 7, so anything left of the old content would be easy to see
    // in the size or the bytes.
    const std::filesystem::path path = e.temp.Write("old.txt", std::vector<std::uint8_t>(3 * kSettingRecordSize, 7));
    e.run.files.replaceAnswer = false;
    e.Choose(path);
    EXPECT_EQ(e.run.files.replaceQuestions, std::vector<std::wstring>{path.wstring()});
    EXPECT_EQ(e.run.prompts.Texts(), std::vector<std::wstring>{L"file can not be created"});
    EXPECT_EQ(std::filesystem::file_size(path), 3 * kSettingRecordSize) << "a No keeps the file";
    // After the No the editor has no target, so Save has to refuse instead of writing to the old
    // file.
    e.Save(Png());
    EXPECT_EQ(e.run.prompts.Texts().back(), L"Select valid file to save the entries.");

    e.run.files.replaceAnswer = true;
    e.Choose(path);
    e.Save(Png());
    e.Close();
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    // Has to hold before a byte is picked out below. One record's size, not four or three, shows
    // that the file was emptied and neither appended to nor overwritten at its start.
    ASSERT_EQ(bytes.size(), kSettingRecordSize);
    EXPECT_EQ(bytes[35], 0) << "the first record of the emptied file";
}

TEST(PageRawSetting, The129thRecordIsRefused) {
    EditorRun e;
    const std::filesystem::path path = e.temp.Path() / "many.txt";
    e.Choose(path);
    // The same record each time: repeated file types are accepted, and only the number of records
    // is limited.
    for (int i = 0; i < 129; ++i) e.Save(Png());
    EXPECT_EQ(e.run.prompts.Count(L"everything initialized well....."), 128);
    EXPECT_EQ(e.run.prompts.Texts().back(), L"A settings file holds at most 128 file types.");
    e.Close();
    // The refused save left the file at exactly 128 records.
    EXPECT_EQ(std::filesystem::file_size(path), 128 * kSettingRecordSize);
}

TEST(PageRawSetting, ButtonsCarryTheirTooltips) {
    EditorRun e;
    const auto tip = [&](int id) { return e.editor.Tips().TextOf(GetDlgItem(e.editor.Handle(), id)); };
    const std::wstring skip =
        L"when we find the file signature you mentioned  above we can skip further file scanning by an amount you enter "
        L"here.\n For example mp3 are generally greater then 2 mb .so you can enter 2097152 bytes here.\n its optional "
        L"Field .you can leave it .";
    // Compared character for character, spelling and spaces included, and again after a click,
    // which must neither change the tooltip nor bring up a box.
    EXPECT_EQ(tip(IDC_SETTING_HELP_SKIP), skip);
    e.Click(IDC_SETTING_HELP_SKIP);
    EXPECT_EQ(tip(IDC_SETTING_HELP_SKIP), skip);
    EXPECT_TRUE(e.run.prompts.Texts().empty());
    EXPECT_EQ(tip(IDC_SETTING_HELP_INCLUDES_HEADER),
              L"check this checkbox if the size alkso includes the header size else leave it.\n its optional Field .you "
              L"can leave it if you don't know.");
    EXPECT_EQ(tip(IDC_SETTING_SAVE), L"Save");
    EXPECT_EQ(tip(IDOK), L"OK");
    EXPECT_EQ(tip(IDCANCEL), L"Cancel");
    // Every image button shows its picture.
    for (int id : {IDOK, IDCANCEL, IDC_SETTING_SAVE, IDC_SETTING_HELP_EXTENSION, IDC_SETTING_HELP_START_OFFSET}) {
        // Zeroed first, so `himl` stays null unless the button fills it in. The call's result
        // alone would not prove that there is a picture.
        BUTTON_IMAGELIST images{};
        EXPECT_TRUE(SendMessageW(GetDlgItem(e.editor.Handle(), id), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images)) &&
                    images.himl != nullptr)
            << id;
    }
    e.editor.Show(SW_SHOW);
    EXPECT_TRUE(CaptureScreenshot(e.editor.Handle(), L"dialog_155_setting"));
    wchar_t caption[256] = {};
    GetWindowTextW(e.editor.Handle(), caption, 256);
    EXPECT_EQ(std::wstring(caption), e.run.settings.applicationTitle);
}

}  // namespace
}  // namespace vanterra::test
