/*
 * Checks the class library's buttons, tooltips and message boxes on real windows. Each UiButtons
 * test gets a fresh page and tooltip control, attaches a wrapper to one of the page's controls and
 * reads the outcome back. The help menu and the boxes block their caller, so their input is
 * arranged before they open: keys posted to the queue, or a timer that reads the box and presses a
 * button. The box test and that timer share two globals.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/ui/HelpMenuButton.h"
#include "app/ui/ImageButton.h"
#include "app/ui/LinkButton.h"
#include "app/ui/ToolTip.h"
#include "app/ui/Win32Prompts.h"
#include "tests/ui/support/FakePickers.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

class UiButtons : public ::testing::Test {
protected:
    // The page comes first, as the tooltip control needs its window handle. A failed assertion
    // here makes gtest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(page.Create());
        ASSERT_TRUE(tips.Create(page.Handle()));
        ShowInFront(page.Handle());
    }

    // Declared before the tooltips, so it is destroyed after them.
    LayerPage page;
    ui::ToolTip tips;
};

// Every button picture of the pages, with the tooltip its button gets.
TEST_F(UiButtons, ImageButtonsShowTheirPictureAndTooltip) {
    const struct {
        UINT bitmap;
        const wchar_t* tooltip;
    } buttons[] = {
        {160, L"Add Custom Volume entry."}, {161, L"Back"}, {163, L"Filter volume entries."}, {164, L"Help"},
        {165, L"Next"}, {167, L"Parse"}, {168, L"Pause"}, {169, L"Resume"}, {170, L"Save"}, {171, L"Search"},
        {172, L"Setting"}, {174, L"Stop"},
    };
    for (const auto& expected : buttons) {
        ui::ImageButton button;
        button.Attach(page.Control(IDC_LAYER_IMAGEBUTTON));
        ASSERT_TRUE(button.SetImage(expected.bitmap)) << expected.bitmap;
        // Every pass adds the same control again, so the text check below also demands that the
        // newest text replaces the one before.
        ASSERT_TRUE(tips.Add(button.Handle(), expected.tooltip));

        const HIMAGELIST list = button.ButtonImageList();
        ASSERT_NE(list, nullptr) << expected.bitmap;
        EXPECT_EQ(ImageList_GetImageCount(list), 1);
        int width = 0, height = 0;
        ImageList_GetIconSize(list, &width, &height);
        EXPECT_EQ(width, 24);
        EXPECT_EQ(height, 24);
        EXPECT_EQ(tips.TextOf(button.Handle()), expected.tooltip);
    }
}

TEST_F(UiButtons, AMissingPictureLeavesTheButtonWithoutOne) {
    ui::ImageButton button;
    button.Attach(page.Control(IDC_LAYER_IMAGEBUTTON));
    EXPECT_FALSE(button.SetImage(4242));
    EXPECT_EQ(button.ButtonImageList(), nullptr);
}

TEST_F(UiButtons, TheHeaderCheckPicturesAreThreeImagesOnMagenta) {
    // A DIB section keeps the picture's own colours instead of converting them to the display's,
    // so exact pixel values can be compared.
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(162), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    BITMAP shape{};
    GetObjectW(bitmap, sizeof(shape), &shape);
    EXPECT_EQ(shape.bmWidth, 48);
    EXPECT_EQ(shape.bmHeight, 16);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    // The 48x16 strip holds three 16x16 cells side by side: x = 8 falls in the middle of image 0,
    // x = 16 + 5 = 21 in column 5 of image 1.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(dc, 8, 8), RGB(255, 0, 255)) << "image 0 is unused";
    EXPECT_EQ(GetPixel(dc, 16 + 5, 8), RGB(255, 255, 255)) << "image 1 is an empty box";
    // The bitmap must leave the DC first, since GDI does not delete one that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// The menu runs its own loop; the keys wait in the queue for it, as if typed.
int ChooseWithKeys(const ui::HelpMenuButton& button, std::initializer_list<WPARAM> keys) {
    for (const WPARAM key : keys) {
        PostMessageW(button.Handle(), WM_KEYDOWN, key, 0);
        PostMessageW(button.Handle(), WM_KEYUP, key, 0);
    }
    return button.ShowMenu();
}

TEST_F(UiButtons, HelpMenuReturnsTheChosenCommandOrZero) {
    ui::HelpMenuButton help;
    help.Attach(page.Control(IDC_LAYER_HELP));
    ASSERT_TRUE(help.SetImage(164));
    SetFocus(help.Handle());
    // The menu opens with nothing highlighted. The first Down takes Help and the second Software
    // Homepage, while Up wraps round to the last item, About. Escape chooses nothing and gives 0.
    EXPECT_EQ(ChooseWithKeys(help, {VK_DOWN, VK_DOWN, VK_RETURN}), ui::HelpMenuButton::kHomepageCommand);
    EXPECT_EQ(ChooseWithKeys(help, {VK_ESCAPE}), 0);
    EXPECT_EQ(ChooseWithKeys(help, {VK_DOWN, VK_RETURN}), ui::HelpMenuButton::kHelpCommand);
    EXPECT_EQ(ChooseWithKeys(help, {VK_UP, VK_RETURN}), ui::HelpMenuButton::kAboutCommand);
}

TEST_F(UiButtons, HelpMenuTextsAndCommands) {
    const HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ui::HelpMenuButton::kMenuId));
    ASSERT_NE(menu, nullptr);
    // The resource's top level is only a bar; the items sit in its first popup.
    const HMENU popup = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(popup), 3);
    const struct {
        UINT command;
        const wchar_t* text;
    } items[] = {{32772, L"Help"}, {32775, L"Software Homepage"}, {32774, L"About"}};
    // Checked by position, because the keyboard test counts its key presses on this order.
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_EQ(GetMenuItemID(popup, i), items[i].command);
        EXPECT_STREQ(text, items[i].text);
    }
    // No window owns this menu, so it is freed here, and its popup goes with it.
    DestroyMenu(menu);
}

TEST_F(UiButtons, LinkOpensPrefixAndAddressAndIsSizedToItsText) {
    FakeUrlOpener opener;
    ui::LinkButton link;
    const HWND button = page.Control(IDC_LAYER_LINK);
    link.Init(button, L"mailto:", L"support@example.com", opener, tips, L"Support email address");

    EXPECT_EQ(link.Text(), L"support@example.com");
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(tips.TextOf(button), L"Support email address");

    const HDC dc = GetDC(button);
    // A fresh DC carries the system font; without the button's own font the measured width would
    // not match.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32W(dc, L"support@example.com", 19, &text);
    SelectObject(dc, old);
    ReleaseDC(button, dc);
    RECT size{};
    GetClientRect(button, &size);
    // A client rectangle starts at 0, so right is the width. It may be from 0 to 4 pixels wider
    // than the text.
    EXPECT_NEAR(size.right, text.cx + 2, 2);

    // Cleared so that the count at the end covers this click alone.
    page.commands.clear();
    SendClick(button, {3, 3}, WM_LBUTTONDOWN, WM_LBUTTONUP);
    PumpPending();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].url, L"mailto:support@example.com");
    EXPECT_EQ(opener.opened[0].showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(opener.opened[0].owner, page.Handle());
    EXPECT_EQ(std::count(page.commands.begin(), page.commands.end(), IDC_LAYER_LINK), 0)
        << "the link handles its own click";
}

TEST(UiPrompts, ProgramNameIsTheFileNameWithoutFolderOrExtension) {
    EXPECT_EQ(ui::Win32Prompts::ProgramName(), L"wizard_ui_tests");
}

// The real boxes, read while they are up: caption and icon; then a button is pressed.
struct ShownBox {
    std::wstring caption;
    HICON icon = nullptr;
    bool seen = false;
};
// Global because a timer procedure has no parameter for the caller's data.
ShownBox g_shown;
WPARAM g_press = IDOK;

// Runs on each tick until a window of the standard dialog class exists; until then it returns with
// the timer still alive, to look again on the next tick.
void CALLBACK ReadAndCloseBox(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND box = FindWindowW(L"#32770", nullptr);
    if (!box) return;
    KillTimer(nullptr, timer);
    wchar_t text[128] = {};
    GetWindowTextW(box, text, 128);
    g_shown.caption = text;
    g_shown.seen = true;
    // The icon sits in a static control: id 20 on Windows, 1088 under Wine.
    HWND icon = GetDlgItem(box, 20);
    if (!icon) icon = GetDlgItem(box, 1088);
    // A box without an icon leaves the field null, which is what the plain case expects.
    if (icon && IsWindowVisible(icon)) g_shown.icon = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
    // Posted, so the box handles the press in its own loop after this procedure has returned.
    PostMessageW(box, WM_COMMAND, g_press, 0);
}

TEST(UiPrompts, BoxesCarryTheirCaptionsIconsAndAnswers) {
    using Icon = ui::IPrompts::QuestionIcon;
    // The system icons are shared: loading one again gives the same handle, so handles can be
    // compared, and none is destroyed.
    const HICON information = LoadIconW(nullptr, IDI_INFORMATION);
    const HICON question = LoadIconW(nullptr, IDI_QUESTION);
    const HICON exclamation = LoadIconW(nullptr, IDI_EXCLAMATION);
    struct Case {
        const char* kind;
        std::function<bool(ui::Win32Prompts&)> show;
        WPARAM press;
        const wchar_t* caption;
        HICON icon;
        bool answer;
    };
    // Information, Plain and Exclamation give no answer, so their lambdas return a fixed false.
    // The captions show which constructor argument each kind uses: the title for information and
    // questions, the program name for the other two.
    const Case cases[] = {
        {"information", [](ui::Win32Prompts& p) { p.Information(nullptr, L"Done"); return false; }, IDOK,
         L"Vanterra-x64 v22.0", information, false},
        {"question yes", [](ui::Win32Prompts& p) { return p.Question(nullptr, L"Do you want to Close Application ?"); },
         IDYES, L"Vanterra-x64 v22.0", question, true},
        {"question no", [](ui::Win32Prompts& p) { return p.Question(nullptr, L"Do you want to Close Application ?"); },
         IDNO, L"Vanterra-x64 v22.0", question, false},
        {"question, information icon",
         [](ui::Win32Prompts& p) { return p.Question(nullptr, L"Do you want to Close Application ?", Icon::Information); },
         IDYES, L"Vanterra-x64 v22.0", information, true},
        {"plain", [](ui::Win32Prompts& p) { p.Plain(nullptr, L"nothing selected..."); return false; }, IDOK,
         L"wizard_ui_tests", nullptr, false},
        {"exclamation", [](ui::Win32Prompts& p) { p.Exclamation(nullptr, L"Hard disk Size cannot be left blank."); return false; },
         IDOK, L"wizard_ui_tests", exclamation, false},
    };
    for (const Case& c : cases) {
        // Reset so that the previous case's box cannot pass for this one's.
        g_shown = ShownBox{};
        g_press = c.press;
        // Set before the call that blocks; the box's own message loop then dispatches the ticks.
        const UINT_PTR timer = SetTimer(nullptr, 0, 200, ReadAndCloseBox);
        ui::Win32Prompts prompts(L"Vanterra-x64 v22.0", ui::Win32Prompts::ProgramName());
        const bool answer = c.show(prompts);
        // Matters when no box was found and the timer still runs; otherwise the procedure has
        // already ended it.
        KillTimer(nullptr, timer);
        ASSERT_TRUE(g_shown.seen) << c.kind;
        EXPECT_EQ(g_shown.caption, c.caption) << c.kind;
        EXPECT_EQ(g_shown.icon, c.icon) << c.kind;
        EXPECT_EQ(answer, c.answer) << c.kind;
    }
}

}  // namespace
}  // namespace vanterra::test
