/*
 * Checks how a dialog routes messages and how long a page lives. Notifications and commands go
 * first to the wrapper bound to the control, then to the page, and only clicks go on to the click
 * handlers. Keyboard messages pass through a page's PreTranslate before the dialog manager acts on
 * them, also while another dialog runs a modal loop. Helper pages record what reached them, count
 * live objects or run a test step from inside the modal loop.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>

#include "app/ui/Dialog.h"
#include "app/ui/ReflectedControl.h"
#include "tests/ui/support/UiTestSupport.h"
#include "tests/ui/ui/LayerPage.h"

namespace vanterra::test {
namespace {

// A wrapper that takes the notifications and commands of its control when told to.
class Recorder : public ui::ReflectedControl {
public:
    bool take = true;
    std::vector<UINT> notifications;
    std::vector<int> commands;

    bool OnReflectedNotify(const NMHDR& header, LRESULT& result) override {
        notifications.push_back(header.code);
        // A value the page would not give by itself, so the sender can tell whose answer came
        // back.
        result = 77;
        // True ends the routing here; false lets the page see the message as well.
        return take;
    }
    bool OnReflectedCommand(int code, LRESULT& result) override {
        commands.push_back(code);
        result = 0;
        return take;
    }
};

TEST(UiDialog, ChildNotificationsGoToTheirWrapperFirst) {
    LayerPage page;
    ASSERT_TRUE(page.Create());
    const HWND edit = page.Control(IDC_LAYER_EDIT1);
    Recorder recorder;
    recorder.Bind(edit);

    // The same two messages are sent both ways: taken, they must leave the page's records empty;
    // not taken, they must show up in both places.
    for (const bool take : {true, false}) {
        recorder.take = take;
        page.notifyCodes.clear();
        page.commands.clear();
        NMHDR header{edit, IDC_LAYER_EDIT1, 4711};
        const LRESULT result = SendMessageW(page.Handle(), WM_NOTIFY, IDC_LAYER_EDIT1, reinterpret_cast<LPARAM>(&header));
        // WM_COMMAND packs the control id into the low word and the notification code into the
        // high word.
        SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(IDC_LAYER_EDIT1, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
        EXPECT_EQ(recorder.notifications.back(), 4711u);
        EXPECT_EQ(recorder.commands.back(), EN_CHANGE);
        if (take) {
            EXPECT_EQ(result, 77);
            EXPECT_TRUE(page.notifyCodes.empty());
            EXPECT_TRUE(page.commands.empty());
        } else {
            EXPECT_EQ(page.notifyCodes, std::vector<UINT>{4711u});
            EXPECT_EQ(page.commands, std::vector<int>{IDC_LAYER_EDIT1});
        }
    }

    // Unbound, the page sees everything.
    recorder.Unbind();
    // The count is kept because the recorder still holds the earlier entries; it must not grow
    // after Unbind.
    const std::size_t seen = recorder.notifications.size();
    NMHDR header{edit, IDC_LAYER_EDIT1, 4712};
    SendMessageW(page.Handle(), WM_NOTIFY, IDC_LAYER_EDIT1, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(recorder.notifications.size(), seen);
    EXPECT_EQ(page.notifyCodes.back(), 4712u);
}

// Only a click reaches OnButtonClicked, and through it OnOK and OnCancel: a button's other
// notifications and an edit's go no further than OnCommand.
TEST(UiDialog, OnlyAClickReachesOnButtonClicked) {
    LayerPage page;
    ASSERT_TRUE(page.Create());
    // Each case names the message to send and what should follow. IDOK with BN_CLICKED expects a
    // click and one OK, while IDOK with BN_KILLFOCUS expects neither, so the id alone is not
    // enough.
    const struct {
        int id;
        int code;
        bool click;
        int oks;
        int cancels;
    } cases[] = {
        {IDC_LAYER_HELP, BN_CLICKED, true, 0, 0},    {IDC_LAYER_HELP, BN_DBLCLK, false, 0, 0},
        {IDC_LAYER_HELP, BN_SETFOCUS, false, 0, 0},  {IDC_LAYER_EDIT1, EN_CHANGE, false, 0, 0},
        {IDC_LAYER_EDIT1, EN_SETFOCUS, false, 0, 0}, {IDOK, BN_CLICKED, true, 1, 0},
        {IDOK, BN_KILLFOCUS, false, 0, 0},           {IDCANCEL, BN_CLICKED, true, 0, 1},
        {IDCANCEL, BN_DBLCLK, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", code " << c.code);
        page.commands.clear();
        page.clicks.clear();
        page.oks = page.cancels = 0;
        // SendMessageW returns after the page has handled the command, so the records can be read
        // without pumping.
        SendMessageW(page.Handle(), WM_COMMAND, MAKEWPARAM(c.id, c.code), reinterpret_cast<LPARAM>(page.Control(c.id)));
        EXPECT_EQ(page.commands, std::vector<int>{c.id});
        EXPECT_EQ(page.clicks, c.click ? std::vector<int>{c.id} : std::vector<int>{});
        EXPECT_EQ(page.oks, c.oks);
        EXPECT_EQ(page.cancels, c.cancels);
    }

    // A real click on a push button.
    ShowInFront(page.Handle());
    page.clicks.clear();
    // BM_CLICK may do nothing in a dialog that is not active, which is why the page is brought to
    // the front first.
    SendMessageW(page.Control(IDC_LAYER_HELP), BM_CLICK, 0, 0);
    PumpPending();
    EXPECT_EQ(page.clicks, std::vector<int>{IDC_LAYER_HELP});
}

// A heap page that counts its lives.
class CountedPage : public LayerPage {
public:
    // Shared by all instances and changed by constructor and destructor alone, so it also counts a
    // page that never got a window.
    static inline int alive = 0;
    explicit CountedPage(UINT templateId) : LayerPage(templateId) { ++alive; }
    ~CountedPage() override { --alive; }

protected:
    // The page deletes itself once its window is gone. It must therefore live on the heap, and no
    // pointer to it may be used after the window is destroyed.
    void OnFinalDestroy() override { delete this; }
};

TEST(UiDialog, APageWhoseWindowCannotBeMadeIsFreed) {
    LayerPage parent;
    ASSERT_TRUE(parent.Create());
    // Ownership passes in with the unique_ptr. With no window there is no final destroy message to
    // free the page, so the failed call itself has to delete it before returning null.
    EXPECT_EQ(ui::Dialog::CreateOwned(std::make_unique<CountedPage>(IDD_LAYER_MISSING), parent.Handle()), nullptr);
    EXPECT_EQ(CountedPage::alive, 0);

    // On success the plain pointer does not own the page; the window's life now decides when it is
    // freed.
    CountedPage* page = ui::Dialog::CreateOwned(std::make_unique<CountedPage>(IDD_LAYER_SECOND), parent.Handle());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CountedPage::alive, 1);
    EXPECT_EQ(GetWindow(page->Handle(), GW_OWNER), parent.Handle());
    EXPECT_EQ(ui::Dialog::FromHandle(page->Handle()), page);
    // From here on page dangles, so only the static counter can be checked.
    DestroyWindow(page->Handle());
    EXPECT_EQ(CountedPage::alive, 0) << "a page goes with its window";
}

// The keyboard test also uses the next value, kStep + 1, so that one must stay free as well.
constexpr UINT kStep = WM_APP + 7;

// A modal dialog whose loop runs a step of the test.
class ModalPage : public LayerPage {
public:
    using LayerPage::LayerPage;
    // Runs on kStep with the page as its argument; while it is empty, the message goes on to
    // LayerPage.
    std::function<void(ModalPage&)> step;
    using Dialog::EndModal;

protected:
    BOOL OnInitDialog() override {
        // Posted rather than sent, so the step waits until the modal loop takes messages instead
        // of running inside the initialisation.
        PostMessageW(m_hwnd, kStep, 0, 0);
        // A time limit of 20 seconds: a loop that nobody ends returns -2, which none of the tests
        // expects, so a hang turns into a failure.
        SetTimer(m_hwnd, 1, 20000, nullptr);
        return TRUE;
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == kStep && step) {
            step(*this);
            return true;
        }
        if (message == WM_TIMER) {
            EndModal(-2);
            return true;
        }
        return LayerPage::OnMessage(message, wParam, lParam, result);
    }
};

// While a modal dialog runs its loop, a modeless page keeps its own keyboard handling: its
// PreTranslate sees its messages first, and Tab moves between its controls.
TEST(UiDialog, ModelessPagesKeepTabAndPreTranslateUnderAModalLoop) {
    LayerPage modeless;
    ASSERT_TRUE(modeless.Create());
    ShowInFront(modeless.Handle());
    const HWND first = modeless.Control(IDC_LAYER_EDIT1);
    const HWND second = modeless.Control(IDC_LAYER_EDIT2);
    bool droppedEscape = false;
    modeless.preTranslate = [&](MSG& message) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            droppedEscape = true;
            return true;
        }
        return false;
    };

    ModalPage modal(IDD_LAYER_SECOND);
    HWND focusAfterTab = nullptr;
    // Posted messages of one thread are taken in order, so Tab and Escape have been handled by the
    // time kStep + 1 arrives.
    modal.step = [&](ModalPage& self) {
        SetForegroundWindow(modeless.Handle());
        SetFocus(first);
        PostMessageW(first, WM_KEYDOWN, VK_TAB, 0);
        PostMessageW(first, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(self.Handle(), kStep + 1, 0, 0);
        self.step = nullptr;
    };
    modal.preTranslate = [&](MSG& message) {
        if (message.message == kStep + 1) {
            // Focus is read while the loop still runs, since closing the dialog may move it.
            focusAfterTab = GetFocus();
            modal.EndModal(IDOK);
            return true;
        }
        return false;
    };
    EXPECT_EQ(modal.RunModal(), IDOK);
    EXPECT_EQ(focusAfterTab, second);
    EXPECT_TRUE(droppedEscape);
    bool sawTab = false;
    // Looks for the Tab addressed to the first edit, because the page's record can hold many other
    // messages.
    for (const MSG& message : modeless.preTranslated)
        sawTab = sawTab || (message.message == WM_KEYDOWN && message.wParam == VK_TAB && message.hwnd == first);
    EXPECT_TRUE(sawTab);
    for (const MSG& message : modal.preTranslated) EXPECT_NE(message.hwnd, first) << "each page sees only its own";
}

// Enter in an edit would press the hidden default "EXIT" button through the dialog manager;
// a page's PreTranslate runs first and can drop it.
TEST(UiDialog, PreTranslateCanDropEnterBeforeTheHiddenDefaultButton) {
    // The pass without dropping shows that Enter really does press the button; without it the
    // other pass would prove nothing.
    for (const bool drop : {false, true}) {
        LayerPage page;
        ASSERT_TRUE(page.Create());
        ShowInFront(page.Handle());
        page.preTranslate = [drop](MSG& message) {
            return drop && message.message == WM_KEYDOWN && message.wParam == VK_RETURN;
        };
        const HWND edit = page.Control(IDC_LAYER_EDIT1);
        SetFocus(edit);
        // The key is posted because PreTranslate and the dialog manager work on messages taken
        // from the queue; a sent one would go straight to the edit.
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        PumpPending();
        const bool pressedExit = std::count(page.commands.begin(), page.commands.end(), IDOK) != 0;
        EXPECT_EQ(pressedExit, !drop) << "drop: " << drop;
    }
}

TEST(UiDialog, ANestedLoopPassesTheQuitOutward) {
    ModalPage outer(IDD_LAYER_SECOND);
    INT_PTR innerResult = 0;
    // The inner dialog runs from within a message of the outer one, so two modal loops are active
    // on the same thread.
    outer.step = [&](ModalPage&) {
        ModalPage inner(IDD_LAYER_SECOND);
        inner.step = [](ModalPage&) { PostQuitMessage(4); };
        innerResult = inner.RunModal();
    };
    // The inner loop takes WM_QUIT from the queue, so the outer one can only end with -1 if the
    // quit is posted again.
    EXPECT_EQ(outer.RunModal(), -1);
    EXPECT_EQ(innerResult, -1);
    MSG quit;
    // The quit must still be waiting with its exit code 4. Removing it here also keeps it from
    // ending a message loop in a later test.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 4u);
}

}  // namespace
}  // namespace vanterra::test
