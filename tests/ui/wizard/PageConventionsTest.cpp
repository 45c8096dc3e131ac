// What every page shares, over all four pages: caption, icon, header, image buttons and their
// tooltips, the Help menu, the Enter/Escape rule and the close question; the single-instance
// start-up; the About box; and the screenshots of the pages.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/res/AboutIds.h"
#include "app/res/AdvancedOptionsIds.h"
#include "app/res/ImagePageIds.h"
#include "app/res/PartitionSearchIds.h"
#include "app/raw/RawRecoveryDialog.h"
#include "app/res/RawRecoveryIds.h"
#include "app/res/RecoveryModeIds.h"
#include "app/res/VolumeListIds.h"
#include "app/res/VolumeScanIds.h"
#include "app/scan/VolumeScanDlg.h"
#include "app/scan/advanceOptions.h"
#include "app/wizard/CCorvaneAboutDlg.h"
#include "app/wizard/DriveParsingModes.h"
#include "app/wizard/ParceModeNtfsDlg.h"
#include "app/wizard/PopulateDriveDlg.h"
#include "app/wizard/RunWizard.h"
#include "engine/base/NumberText.h"
#include "engine/disk/DiskExport.h"
#include "tests/ui/support/ScreenCapture.h"
#include "tests/ui/support/PageHarness.h"

namespace vanterra::test {
namespace {

using wizard::WizardPage;

struct ButtonLook {
    int id;
    const wchar_t* tooltip;
};

// One row drives both tests that loop over the pages. The template id also tells WalkTo where to
// stop.
struct PageCase {
    int templateId;
    std::vector<ButtonLook> buttons;
    int focusForKeys;  // a control that takes the keys
    int statusId;      // the status line, 0 when the page has none
};

// Control ids are unique only within one page: 1229 is Next on page 152 but the volume filter on
// page 134. An id from a row may therefore be looked up only on that row's page.
const PageCase kPages[] = {
    {142, {{1326, L"Help"}, {1053, L"Next"}}, IDC_IMAGE_PATH, 0},
    {152, {{1326, L"Help"}, {1229, L"Next"}, {1051, L"Back"}, {1328, L"Stop"}}, IDC_SEARCH_GPT, IDC_SEARCH_STATUS},
    {134,
     {{1326, L"Help"},
      {1046, L"Next"},
      {1036, L"Back"},
      {1034, L"Stop"},
      {1229, L"Filter volume entries."},
      {1160, L"Add Custom Volume entry."}},
     IDC_VOLUMES_LIST,
     IDC_VOLUMES_STATUS},
    {136, {{1326, L"Help"}, {1053, L"Next"}, {1051, L"Back"}}, IDC_MODE_STANDARD, 0},
    {153,
     {{1326, L"Help"}, {1067, L"Next"}, {1051, L"Back"}, {1059, L"Stop"}, {1060, L"Pause"}, {1061, L"Resume"}},
     IDC_ADV_CANDIDATES,
     IDC_ADV_STATUS},
};

// The texts a user must read in a page's status lines and labels, each with the largest numbers
// it can carry: every one fits its control as the control's font draws it. A label that wraps
// is given no texts: its own must fit its lines.
struct TextsOfControl {
    int templateId;
    int controlId;
    std::vector<std::wstring> texts;
};

// The formatting functions return UTF-16 text, while the window and drawing calls take wide
// strings.
std::wstring Wide(std::u16string_view text) { return Utf16ToWide(text); }

// Texts that a page exposes as constants are taken from it, so a changed wording is measured at
// once. The ones written out here as literals do not follow such a change and need the same edit.
std::vector<TextsOfControl> StatusTexts() {
    // An eight-digit number for the texts that carry a count.
    constexpr std::int64_t kMany = 10000000;
    // Two tebibytes, or 2,199,023,255,552 bytes. Taking off 5 MiB gives the position
    // 2,199,018,012,672, which has just as many digits but still counts as unfinished.
    constexpr std::uint64_t kLargeDisk = std::uint64_t{2} << 40;
    return {
        {IDD_PARTITION_SEARCH_PAGE,
         IDC_SEARCH_STATUS,
         {Wide(ExportProgressText(kLargeDisk - 5 * 1048576, kLargeDisk)), Wide(ExportUnfinishedText(true, kLargeDisk - 5 * 1048576, kLargeDisk)),
          Wide(ExportUnfinishedText(false, kLargeDisk - 5 * 1048576, kLargeDisk)),
          L"Image Saved,Choose any one of the mode and click next."}},
        {IDD_ADVANCED_OPTIONS_PAGE,
         IDC_ADV_STATUS,
         {// The FAT rebuild's progress as it reads a large disk.
          Wide(FormatText(u"Parsing Disk Currently at position %f of the disk of size %f",
                          {static_cast<double>(kLargeDisk), static_cast<double>(kLargeDisk)})),
          L"Parsing done.Click Next to continue.", scan::advanceOptions::kSearchEndedText, L"stop button pressed",
          scan::advanceOptions::kPauseText, L"Finding Fat64 entries...."}},
        {IDD_VOLUME_SCAN_PAGE,
         IDC_SCAN_STATUS,
         {scan::VolumeScanDlg::kStoppedText, scan::VolumeScanDlg::kStopText, L"Processing done...",
          Wide(FormatText(scan::VolumeScanDlg::kSearchEndedText, {kMany})),
          Wide(FormatText(scan::VolumeScanDlg::kSearchStoppedText, {kMany})), scan::VolumeScanDlg::kPatternRefusedText,
          scan::VolumeScanDlg::kSaveDoneText, scan::VolumeScanDlg::kSaveIncompleteText,
          L"Maintaining directory Structure in AdvanceScanning", L" scanning for mft entries in deep mode ...."}},
        {IDD_RAW_RECOVERY_PAGE,
         IDC_RAW_STATUS,
         {raw::RawRecoveryDialog::kCarveStoppedText, raw::RawRecoveryDialog::kStopText, L"Processing done",
          L"Please select parse button to scan the default file.",
          Wide(FormatText(raw::RawRecoveryDialog::kSavedStatus, {kMany})),
          Wide(FormatText(raw::RawRecoveryDialog::kSaveStoppedText, {kMany})),
          Wide(FormatText(raw::RawRecoveryDialog::kBadRecordStatus, {std::int64_t{127}}))}},
        {IDD_RAW_RECOVERY_PAGE, IDC_RAW_SETTING_LABEL, {}},
    };
}

// Returning FALSE for each message leaves everything to the dialog manager. The page then has the
// sizes, font and texts of its template alone, with no page class behind it to start work or
// change them.
INT_PTR CALLBACK PlainDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// How far `text` reaches past the control as its font draws it, in pixels (0 when it fits): a
// text without its own line breaks is one line against the client width; one with breaks
// wraps, its lines against the client height.
int Overflow(HWND control, const std::wstring& text) {
    RECT client{};
    GetClientRect(control, &client);
    const HDC dc = GetDC(control);
    // WM_GETFONT gives null for a control that uses the system font. Selecting null fails and
    // leaves the device context with its default, which is that same font.
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    int over = 0;
    if (text.find(L'\n') == std::wstring::npos) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // A client rectangle starts at 0, so its right edge is the width: a text 212 pixels wide
        // in a 200-pixel control gives 12, and one of 180 gives 0.
        over = std::max(0, static_cast<int>(size.cx - client.right));
    } else {
        RECT lines{0, 0, client.right, 0};
        // DT_CALCRECT draws nothing and only grows the rectangle. The lines wrap at the width
        // passed in and push the bottom down, while a single word too long to wrap pushes the
        // right edge out, so both edges are compared. DT_NOPREFIX measures an ampersand as a
        // character of its own.
        DrawTextW(dc, text.c_str(), -1, &lines, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        over = std::max(0, static_cast<int>(std::max(lines.bottom - client.bottom, lines.right - client.right)));
    }
    // The control's font is put back before the release, since the font belongs to the control and
    // must not stay selected in a device context given back to the system.
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return over;
}

TEST(PageConventions, TheTextsAUserMustReadFitTheirControls) {
    for (const TextsOfControl& c : StatusTexts()) {
        SCOPED_TRACE(c.templateId);
        const HWND page = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.templateId), nullptr,
                                             PlainDialog, 0);
        ASSERT_NE(page, nullptr);
        const HWND control = GetDlgItem(page, c.controlId);
        ASSERT_NE(control, nullptr) << c.controlId;
        std::vector<std::wstring> texts = c.texts;
        // An empty list means that the control's own template text is measured, as for the raw
        // page's setting label.
        if (texts.empty()) texts.push_back(ui::Window(control).Text());
        for (const std::wstring& text : texts) {
            // An empty text would fit any control and prove nothing.
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(Overflow(control, text), 0) << "cut short: " << Utf16ToUtf8(WideToUtf16(text));
        }
        DestroyWindow(page);
    }
}

// Walks the wizard on parts.vmdk up to the page made from `templateId`.
WizardPage* WalkTo(PageHarness& run, int templateId) {
    // Each later page is reached by pressing Next on the one before, so the walk has to start from
    // the image page with a disk image already chosen.
    run.OpenImagePage();
    run.Browse(WideFixture("parts", "disk", "parts.vmdk"));
    if (templateId == 142) return &run.ImagePage();
    PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
    auto* search = PageHarness::Visible<wizard::DriveParsingModes>();
    // A step that brings up no page gives null and ends the walk, which the callers' ASSERT_NE
    // reports. For template 136 the path is 142, 152, 134, 136, with the id tested after each page
    // has appeared.
    if (!search || templateId == 152) return search;
    PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
    auto* list = PageHarness::Visible<wizard::PopulateDriveDlg>();
    if (!list || templateId == 134) return list;
    LVITEMW item{};
    // LVM_SETITEMSTATE reads only these two fields: the mask names the bits to write and the state
    // gives their values. The row, here 0, travels in wParam.
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    PageHarness::Click(list->Handle(), IDC_VOLUMES_NEXT);
    auto* mode = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
    if (!mode || templateId == 136) return mode;
    // The advanced-options page, once its candidate search has shown its count.
    run.pages.makeAdvancedOptionsPage = [&run](wizard::ParceModeNtfsDlg& owner) {
        // The factory holds the harness by reference, so it may run only while the harness lives.
        // It is installed before Next is pressed, because that click creates the page.
        return scan::MakeAdvancedOptionsPage(run.app, run.Svc(), owner);
    };
    PageHarness::Click(mode->Handle(), IDC_MODE_ADVANCED);
    PageHarness::Click(mode->Handle(), IDC_MODE_NEXT);
    auto* options = PageHarness::Visible<scan::advanceOptions>();
    // The job's end alone is not enough, as the page may not have handled the result yet; Next
    // being enabled shows that it has. The pumping lasts at most 60 seconds.
    if (options) PumpUntil([options] { return !options->JobRunning() && PageHarness::Enabled(options->Handle(), IDC_ADV_NEXT); }, 60000);
    return options;
}

// The menu runs its own loop; the keys wait in the queue for it, as if typed.
void ChooseHelpWithKeys(HWND page, std::initializer_list<WPARAM> keys) {
    const HWND help = GetDlgItem(page, 1326);
    // The list must end with a key that closes the menu, Return or Escape. Otherwise the click
    // below would stay in the menu's loop and never come back.
    for (const WPARAM key : keys) {
        PostMessageW(help, WM_KEYDOWN, key, 0);
        PostMessageW(help, WM_KEYUP, key, 0);
    }
    PageHarness::Click(page, 1326);
}

TEST(PageConventions, EveryPageSharesItsLookHelpKeysAndClose) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.templateId);
        // A fresh harness for each page starts the opened addresses from zero, so the exact counts
        // below hold for each row.
        PageHarness run;
        WizardPage* page = WalkTo(run, c.templateId);
        ASSERT_NE(page, nullptr);
        const HWND hwnd = page->Handle();
        ASSERT_TRUE(IsWindowVisible(hwnd));

        EXPECT_EQ(ui::Window(hwnd).Text(), L"Vanterra-x64 v22.0");
        EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
        EXPECT_NE(SendMessageW(GetDlgItem(hwnd, WizardPage::kHeaderPictureId), STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        // The hidden default Exit.
        EXPECT_FALSE(PageHarness::Shown(hwnd, IDOK));
        // The reply carries a flag in its high word, so only the low word is the id. With the
        // hidden button as default, Enter does not press Help, Next or another visible button.
        EXPECT_EQ(LOWORD(SendMessageW(hwnd, DM_GETDEFID, 0, 0)), IDOK);
        for (const ButtonLook& button : c.buttons) {
            const HWND control = GetDlgItem(hwnd, button.id);
            EXPECT_EQ(page->Tips().TextOf(control), button.tooltip) << button.id;
            // Zeroed first, so the image list stays null when a button has none to report.
            BUTTON_IMAGELIST images{};
            SendMessageW(control, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
            EXPECT_NE(images.himl, nullptr) << button.id;
        }
        // Where the pointer rests, the status line shows its whole text, however long.
        if (c.statusId != 0) {
            // 324 characters in all: 16 before the run of x, 300 in it and 8 after. That is well
            // past the 80-character buffer of a tooltip notification, so a text cut to that size
            // would not compare equal.
            const std::wstring longText = L"saving File  C:\\" + std::wstring(300, L'x') + L"\\end.txt";
            PageHarness::SetText(hwnd, c.statusId, longText);
            EXPECT_EQ(page->Tips().TextOf(GetDlgItem(hwnd, c.statusId)), longText);
        }

        // Help: Down, Down, Return is the home page; Down, Return the help page; Escape nothing.
        ChooseHelpWithKeys(hwnd, {VK_DOWN, VK_DOWN, VK_RETURN});
        ASSERT_EQ(run.urls.opened.size(), 1u);
        EXPECT_EQ(run.urls.opened[0].url, L"microsoft-edge:" + run.settings.homePage);
        EXPECT_EQ(run.urls.opened[0].showCommand, SW_SHOWNORMAL);
        EXPECT_EQ(run.urls.opened[0].owner, hwnd);
        ChooseHelpWithKeys(hwnd, {VK_DOWN, VK_RETURN});
        ASSERT_EQ(run.urls.opened.size(), 2u);
        EXPECT_EQ(run.urls.opened[1].url, L"microsoft-edge:" + run.settings.helpPage);
        EXPECT_EQ(run.urls.opened[1].showCommand, SW_SHOW);
        ChooseHelpWithKeys(hwnd, {VK_ESCAPE});
        EXPECT_EQ(run.urls.opened.size(), 2u);

        // Enter and Escape through our loop: the page stays and no Exit or Close comes.
        const std::size_t boxes = run.prompts.boxes.size();
        const HWND focus = GetDlgItem(hwnd, c.focusForKeys);
        SetFocus(focus);
        for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            // Posted so that the keys pass through the message loop, where a dialog's handling of
            // Enter and Escape takes place. A sent message would go straight to the control and
            // skip it.
            PostMessageW(focus, WM_KEYDOWN, key, 0);
            PostMessageW(focus, WM_KEYUP, key, 0);
        }
        PumpPending();
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_FALSE(TakeQuit());
        EXPECT_EQ(run.prompts.boxes.size(), boxes);

        // Close answered No changes nothing.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // The command was sent, not posted, so the question has been asked and answered by now. No
        // answer is set up for it in this test, unlike the next one.
        ASSERT_EQ(run.prompts.boxes.size(), boxes + 1);
        EXPECT_EQ(run.prompts.boxes.back().text, L"Do you want to Close Application ?");
        // The volume list asks with the information icon, the other pages with the question icon.
        EXPECT_EQ(run.prompts.boxes.back().kind, c.templateId == 134 ? FakePrompts::Kind::QuestionWithInformationIcon
                                                                     : FakePrompts::Kind::Question);
        EXPECT_EQ(run.prompts.boxes.back().owner, hwnd);
        EXPECT_TRUE(IsWindowVisible(hwnd));
        EXPECT_FALSE(TakeQuit());
        EXPECT_EQ(run.urls.opened.size(), 2u);
    }
}

// Complements the unanswered question above: here a Yes must open the home page once and finish
// the run from whichever page it is given on.
TEST(PageConventions, CloseAnsweredYesOpensTheHomePageAndEndsEveryPage) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.templateId);
        {
            PageHarness run;
            WizardPage* page = WalkTo(run, c.templateId);
            ASSERT_NE(page, nullptr);
            // Answers are looked up by the question's text, so this Yes applies to the close
            // question and to no other box.
            run.prompts.answers[WizardPage::kCloseQuestion] = true;
            SendMessageW(page->Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            ASSERT_EQ(run.urls.opened.size(), 1u);
            EXPECT_EQ(run.urls.opened[0].url, L"microsoft-edge:" + run.settings.homePage);
            EXPECT_EQ(run.urls.opened[0].showCommand, SW_SHOWNORMAL);
            // The image page ends its own loop; every later page posts the quit.
            EXPECT_EQ(TakeQuit(), c.templateId != 142);
        }
        // The harness went out of scope with the inner block, so a page counted here has outlived
        // its run. Checking in each round lets the trace name the page it started from.
        EXPECT_EQ(WizardPage::LivePages(), 0);
    }
}

TEST(PageConventions, ASecondInstanceSaysSoAndShowsNoPage) {
    // The test plays the first instance itself. A named mutex exists while a handle to it is open,
    // and ownership does not matter, hence FALSE. The handle has to stay open until RunWizard has
    // returned.
    HANDLE first = CreateMutexW(nullptr, FALSE, wizard::kInstanceMutexName);
    ASSERT_NE(first, nullptr);
    PageHarness run;
    wizard::Services services = run.Services();
    // Returning at all shows that no modal page ran.
    EXPECT_EQ(wizard::RunWizard(run.app, services), 0);
    ASSERT_EQ(run.prompts.boxes.size(), 1u);
    EXPECT_EQ(run.prompts.boxes[0].text, L"Another instance of application is already running");
    EXPECT_EQ(run.prompts.boxes[0].kind, FakePrompts::Kind::Information);
    EXPECT_EQ(run.prompts.boxes[0].owner, nullptr);
    // The root name is in place on this early way out too, just as after a full run.
    EXPECT_EQ(run.app.m_strRootName, L"ROOT");
    EXPECT_EQ(WizardPage::LivePages(), 0);
    // Left open, the handle would make the next test's RunWizard take itself for a second
    // instance.
    CloseHandle(first);
}

TEST(PageConventions, TheWizardRunsTheImagePageUntilItIsClosed) {
    PageHarness run;
    run.prompts.answers[WizardPage::kCloseQuestion] = true;
    wizard::Services services = run.Services();
    // Closes the image page once it shows, as the user would with its close box.
    std::atomic<bool> closed{false};
    // Taken here, outside the lambda, where the call would return the helper thread's own id.
    const DWORD wizardThread = GetCurrentThreadId();
    std::thread user([&] {
        // RunWizard blocks this thread, so a second one plays the user. It looks up to 200 times,
        // 50 ms apart, for about ten seconds in all.
        for (int i = 0; i < 200 && !closed; ++i) {
            // Only this process's own page, on the thread that runs the wizard.
            HWND page = nullptr;
            // The callback is a plain function pointer and can capture nothing, so the window it
            // finds comes back through the LPARAM. Returning TRUE goes on to the next window and
            // FALSE ends the search.
            EnumThreadWindows(
                wizardThread,
                [](HWND window, LPARAM found) -> BOOL {
                    if (!IsWindowVisible(window) || ui::Window(window).Text() != L"Vanterra-x64 v22.0") return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&page));
            if (page) {
                // Posted, so the helper does not wait while the page's thread asks the close
                // question and leaves its loop. The flag set next keeps a second click from being
                // sent.
                PostMessageW(page, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                closed = true;
            }
            Sleep(50);
        }
    });
    EXPECT_EQ(wizard::RunWizard(run.app, services), 0);
    user.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(run.app.m_strRootName, L"ROOT");
    EXPECT_EQ(WizardPage::LivePages(), 0);
    ASSERT_EQ(run.urls.opened.size(), 1u);
    EXPECT_EQ(run.urls.opened[0].url, L"microsoft-edge:" + run.settings.homePage);
    // The image page ends its loop; no quit message is left behind.
    EXPECT_FALSE(TakeQuit());
    // The guard is gone with the run: a new one is the first again.
    HANDLE again = CreateMutexW(nullptr, FALSE, wizard::kInstanceMutexName);
    // CreateMutexW gives a handle in both cases, and only the last error tells a new mutex from an
    // existing one. It has to be read before another call can change it.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(again);
}

TEST(PageConventions, AboutFromTheHelpMenuRunsModallyOverThePage) {
    PageHarness run;
    WizardPage* page = WalkTo(run, 152);
    ASSERT_NE(page, nullptr);
    const HWND hwnd = page->Handle();
    const DWORD uiThread = GetCurrentThreadId();
    std::atomic<bool> sawAbout{false};
    std::atomic<bool> pageDisabled{false};
    std::thread user([&] {
        for (int i = 0; i < 200 && !sawAbout; ++i) {
            HWND about = nullptr;
            EnumThreadWindows(
                uiThread,
                [](HWND window, LPARAM found) -> BOOL {
                    // The About box has the same caption as the page, so it is told apart by its
                    // class. A window with no dialog object behind it gives null in the cast and
                    // is passed over.
                    if (!IsWindowVisible(window) ||
                        !dynamic_cast<wizard::CCorvaneAboutDlg*>(ui::Dialog::FromHandle(window)))
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&about));
            if (about) {
                // Read while the box is still open, before the post below closes it; afterwards
                // the page would be enabled in either case.
                pageDisabled = !IsWindowEnabled(hwnd);
                sawAbout = true;
                PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            }
            Sleep(50);
        }
    });
    // With nothing selected yet, Up goes to the last entry of the menu, which is About. The click
    // returns only after the helper thread has closed the box.
    ChooseHelpWithKeys(hwnd, {VK_UP, VK_RETURN});
    user.join();
    // This also gives the next check its meaning: pageDisabled starts as false and would pass if
    // the box had never been found.
    EXPECT_TRUE(sawAbout);
    // Modal with no owner: the page is not disabled, and it is back when the box goes.
    EXPECT_FALSE(pageDisabled);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(run.urls.opened.empty());
    EXPECT_FALSE(TakeQuit());
}

TEST(PageAbout, TitleLinksKeysAndDragging) {
    PageHarness run;
    wizard::Services services = run.Services();
    wizard::CCorvaneAboutDlg about(services);
    ASSERT_TRUE(about.Create());
    const HWND hwnd = about.Handle();
    ShowWindow(hwnd, SW_SHOW);
    PumpPending();

    EXPECT_EQ(ui::Window(hwnd).Text(), L"Vanterra-x64 v22.0");
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ABOUT_TITLE), L"Vanterra-x64 v22.0");
    EXPECT_EQ(PageHarness::Text(hwnd, IDC_ABOUT_NOTICE), run.settings.notice);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    // Pairs each link object with its control, so the target is read from the object and the
    // tooltip from the window it belongs to.
    const struct {
        const ui::LinkButton& link;
        int id;
        std::wstring target;
        const wchar_t* tooltip;
    } links[] = {
        {about.WebLink(), IDC_ABOUT_WEB, run.settings.makerWebAddress, L"Company website"},
        {about.SupportLink(), IDC_ABOUT_SUPPORT, L"mailto:" + run.settings.supportAddress, L"Support email address"},
        {about.SalesLink(), IDC_ABOUT_SALES, L"mailto:" + run.settings.salesAddress, L"Sales email address"},
    };
    for (const auto& l : links) {
        EXPECT_EQ(l.link.Target(), l.target);
        EXPECT_EQ(about.Tips().TextOf(GetDlgItem(hwnd, l.id)), l.tooltip);
    }
    PageHarness::Click(hwnd, IDC_ABOUT_SUPPORT);
    // Only the support link is clicked; a single entry shows that the other two did not react.
    ASSERT_EQ(run.urls.opened.size(), 1u);
    EXPECT_EQ(run.urls.opened[0].url, L"mailto:" + run.settings.supportAddress);

    // Dragging by the surface; the frame's close box stays a close box.
    RECT window;
    GetWindowRect(hwnd, &window);
    RECT client;
    GetClientRect(hwnd, &client);
    // A point in the middle, four pixels above the lower edge. WM_NCHITTEST takes screen
    // coordinates, hence the conversion. Answering HTCAPTION makes Windows move the window as if
    // it were dragged by its title bar.
    POINT middle{client.right / 2, client.bottom - 4};
    ClientToScreen(hwnd, &middle);
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCAPTION);
    // Aims at the middle of the close box, inward from the frame. With a right edge of 500, a
    // frame of 3 and a button width of 36, x is 500 - 3 - 18 - 1 = 478. With a top of 100 and a
    // caption height of 23, y is 100 + 3 + 11 = 114.
    const int x = window.right - GetSystemMetrics(SM_CXDLGFRAME) - GetSystemMetrics(SM_CXSIZE) / 2 - 1;
    const int y = window.top + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)), HTCLOSE);

    // Enter and Escape leave it open, even with OK focused.
    const HWND ok = GetDlgItem(hwnd, IDOK);
    // The focused button is the hardest case, since a dialog normally presses it on Enter.
    SetFocus(ok);
    for (const WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        PostMessageW(ok, WM_KEYDOWN, key, 0);
        PostMessageW(ok, WM_KEYUP, key, 0);
    }
    PumpPending();
    EXPECT_NE(about.Handle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(CaptureScreenshot(hwnd, L"page_100_about"));
    DestroyWindow(hwnd);
}

void ShowAndCapture(HWND hwnd, const wchar_t* name) {
    // SWP_NOSIZE makes the last two zeros count for nothing, so the window only moves to the
    // screen's corner and keeps its size.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(hwnd);
    // The condition is never true, so this pumps for the full 300 ms and gives the page time to
    // paint before the picture is taken.
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(CaptureScreenshot(hwnd, name));
}

// Goes the same way as WalkTo but step by step, because each page has to be captured before Next
// leaves it.
TEST(PageScreenshots, ThePagesAsTheUserSeesThem) {
    PageHarness run;
    run.OpenImagePage();
    run.Browse(WideFixture("parts", "disk", "parts.vmdk"));
    ShowAndCapture(run.ImagePage().Handle(), L"page_142_image");

    PageHarness::Click(run.ImagePage().Handle(), IDC_IMAGE_NEXT);
    auto* search = PageHarness::Visible<wizard::DriveParsingModes>();
    ASSERT_NE(search, nullptr);
    ShowAndCapture(search->Handle(), L"page_152_partition_search");

    PageHarness::Click(search->Handle(), IDC_SEARCH_NEXT);
    auto* list = PageHarness::Visible<wizard::PopulateDriveDlg>();
    ASSERT_NE(list, nullptr);
    LVITEMW item{};
    item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    ShowAndCapture(list->Handle(), L"page_134_volume_list");

    // Changes the second volume's file system before Next is pressed, so that the recovery-mode
    // page is opened for a fat32 volume.
    list->m_volumes[1].m_strFileSystem = u"fat32";
    // The mask with a state of 0 clears both bits on row 0. Row 1 is then selected, which leaves
    // it as the only row chosen here.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(list->Handle(), IDC_VOLUMES_LIST), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
    PageHarness::Click(list->Handle(), IDC_VOLUMES_NEXT);
    auto* mode = PageHarness::Visible<wizard::ParceModeNtfsDlg>();
    ASSERT_NE(mode, nullptr);
    // The advanced mode is only marked, without pressing Next, so the picture shows this page with
    // that choice made.
    PageHarness::Click(mode->Handle(), IDC_MODE_ADVANCED);
    ShowAndCapture(mode->Handle(), L"page_136_recovery_mode_advanced");
}

}  // namespace
}  // namespace vanterra::test
