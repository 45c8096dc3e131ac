/*
 * Runs real dialogs and a message loop in the test process to check how Dialog and Application
 * start, end and report results. A modal test stores a script in onStep and calls RunModal;
 * OnInitDialog then posts kStep, so the script runs from inside the loop, and the script or a
 * message it causes ends it. Tests that use Create pump no messages, so there the script stays
 * unused and messages are sent straight to the window. All of it shares one thread's message
 * queue, so a quit message left behind would end the next test's loop.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <thread>

#include "app/ui/Application.h"
#include "app/ui/Dialog.h"
#include "tests/ui/launcher/DialogTestResource.h"

namespace vanterra::ui {
namespace {

constexpr UINT kStep = WM_APP + 1;      // runs the test's script inside the modal loop
constexpr UINT kEnd = WM_APP + 2;       // ends the loop with kEndResult
constexpr UINT kAnswer = WM_APP + 3;    // handled, answers kAnswerResult
constexpr UINT kUnhandled = WM_APP + 4;
constexpr UINT kNotifyCode = 0x7777;
constexpr INT_PTR kEndResult = 7;
// Differs from -1, which RunModal returns for a failed start, a quit or a destroyed window, so a
// timeout cannot pass for one of those.
constexpr INT_PTR kWatchdogResult = -2;

// A test dialog whose behaviour the test scripts. A watchdog timer ends a loop that would
// otherwise never end, so that such a fault fails the test instead of hanging the run.
class ScriptedDialog : public Dialog {
public:
    explicit ScriptedDialog(HWND owner = nullptr, UINT templateId = IDD_TEST_DIALOG) : Dialog(templateId, owner) {}

    std::function<void(ScriptedDialog&)> onStep;
    std::function<bool(const MSG&)> preTranslate;
    bool userDataWasThis = false;
    bool visibleInLoop = false;
    int finalDestroys = 0;

    using Dialog::EndModal;

protected:
    // Checks that the object's pointer is already in DWLP_USER when this runs. The step is posted,
    // not called, because the modal loop has not begun yet. The timer gives the script 20 seconds.
    BOOL OnInitDialog() override {
        userDataWasThis = GetWindowLongPtrW(m_hwnd, DWLP_USER) == reinterpret_cast<LONG_PTR>(this);
        SetTimer(m_hwnd, 1, 20000, nullptr);
        PostMessageW(m_hwnd, kStep, 0, 0);
        return TRUE;
    }

    // Returning true means handled, with the answer in result; false leaves the message to the
    // default handling. kAnswer and kUnhandled exist to tell these two apart.
    bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
        switch (message) {
        case WM_TIMER:
            EndModal(kWatchdogResult);
            return true;
        case kStep:
            visibleInLoop = IsWindowVisible(m_hwnd) != FALSE;
            if (onStep) onStep(*this);
            return true;
        case kEnd:
            EndModal(kEndResult);
            return true;
        case kAnswer:
            result = 99;
            return true;
        default:
            return false;
        }
    }

    LRESULT OnNotify(const NMHDR& header) override { return header.code == kNotifyCode ? 1234 : 0; }
    bool PreTranslate(MSG& message) override { return preTranslate && preTranslate(message); }
    void OnFinalDestroy() override { ++finalDestroys; }
};

// A visible top-level window to own the dialogs. STATIC is a system class, so nothing has to be
// registered. Copying is off because two copies would destroy the same handle.
class OwnerWindow {
public:
    OwnerWindow()
        : m_hwnd(CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr)) {}
    ~OwnerWindow() { DestroyWindow(m_hwnd); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND Handle() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

TEST(DialogModal, EndModalReturnsItsValueAndDestroysTheWindow) {
    ScriptedDialog dialog;
    HWND window = nullptr;
    dialog.onStep = [&](ScriptedDialog& d) {
        // Kept here because Handle() is null once RunModal has returned.
        window = d.Handle();
        d.EndModal(42);
    };
    EXPECT_EQ(dialog.RunModal(), 42);
    EXPECT_TRUE(dialog.userDataWasThis);
    EXPECT_TRUE(dialog.visibleInLoop);
    // IsWindow(nullptr) is false too, so without this check a script that never ran would satisfy
    // the next line.
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.Handle(), nullptr);
    EXPECT_EQ(dialog.finalDestroys, 1);
}

TEST(DialogModal, CanRunAgainAfterItEnded) {
    ScriptedDialog dialog;
    dialog.onStep = [](ScriptedDialog& d) { d.EndModal(IDOK); };
    EXPECT_EQ(dialog.RunModal(), IDOK);
    dialog.onStep = [](ScriptedDialog& d) { d.EndModal(IDCANCEL); };
    EXPECT_EQ(dialog.RunModal(), IDCANCEL);
    EXPECT_EQ(dialog.finalDestroys, 2);
}

// The owner must be disabled during the loop in both rounds, but afterwards it gets back its
// earlier state: one that was disabled before stays disabled.
TEST(DialogModal, DisablesAnEnabledOwnerOnlyWhileRunning) {
    for (const bool enabledBefore : {true, false}) {
        OwnerWindow owner;
        EnableWindow(owner.Handle(), enabledBefore);
        ScriptedDialog dialog(owner.Handle());
        // Starts as true so that the test fails if the script never runs.
        bool enabledDuring = true;
        dialog.onStep = [&](ScriptedDialog& d) {
            enabledDuring = IsWindowEnabled(owner.Handle()) != FALSE;
            d.EndModal(IDOK);
        };
        EXPECT_EQ(dialog.RunModal(), IDOK);
        EXPECT_FALSE(enabledDuring) << "enabled before: " << enabledBefore;
        EXPECT_EQ(IsWindowEnabled(owner.Handle()) != FALSE, enabledBefore);
    }
}

TEST(DialogModal, MissingTemplateFailsAndLeavesTheOwnerAlone) {
    OwnerWindow owner;
    ScriptedDialog dialog(owner.Handle(), IDD_TEST_MISSING);
    EXPECT_EQ(dialog.RunModal(), -1);
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    EXPECT_EQ(dialog.Handle(), nullptr);
}

// A nested loop that swallowed WM_QUIT would keep the program's outer loop running. So RunModal
// gives up with -1, cleans up its window and owner, and puts the quit back with its code, here 5.
TEST(DialogModal, QuitEndsTheLoopAndIsPostedAgain) {
    OwnerWindow owner;
    ScriptedDialog dialog(owner.Handle());
    HWND window = nullptr;
    dialog.onStep = [&](ScriptedDialog& d) {
        window = d.Handle();
        PostQuitMessage(5);
    };
    EXPECT_EQ(dialog.RunModal(), -1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
    MSG quit;
    // PM_REMOVE also takes the quit out of the queue, where it would end the next test's modal
    // loop at once.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 5u);
}

TEST(DialogModal, EndsWhenTheWindowIsDestroyed) {
    ScriptedDialog dialog;
    dialog.onStep = [](ScriptedDialog& d) { DestroyWindow(d.Handle()); };
    EXPECT_EQ(dialog.RunModal(), -1);
    EXPECT_EQ(dialog.finalDestroys, 1);
}

// Escape reaches the dialog manager, which turns it into Cancel, unless PreTranslate drops it.
TEST(DialogModal, PreTranslateSeesMessagesBeforeTheDialogManager) {
    for (const bool drop : {false, true}) {
        ScriptedDialog dialog;
        bool sawEscape = false;
        dialog.preTranslate = [&](const MSG& message) {
            const bool escape = message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE;
            sawEscape = sawEscape || escape;
            return drop && escape;
        };
        dialog.onStep = [](ScriptedDialog& d) {
            // Posted, because a sent message goes straight to the window procedure and would
            // bypass the loop that calls PreTranslate. The queue keeps the order: with drop false
            // Escape ends the loop with IDCANCEL before kEnd is read; with drop true kEnd is next
            // and gives 7.
            PostMessageW(d.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageW(d.Handle(), kEnd, 0, 0);
        };
        EXPECT_EQ(dialog.RunModal(), drop ? kEndResult : IDCANCEL) << "drop: " << drop;
        EXPECT_TRUE(sawEscape);
    }
}

// A click sent from another thread is handled inside GetMessageW, which would go on waiting:
// the dialog is painted first and the click comes once the loop sits idle in GetMessageW.
TEST(DialogModal, EndModalInsideASentMessageEndsTheLoop) {
    ScriptedDialog dialog;
    std::thread clicker;
    dialog.onStep = [&](ScriptedDialog& d) {
        const HWND window = d.Handle();
        // Paints now, so that no pending WM_PAINT wakes GetMessageW later and hides a loop that
        // misses its end.
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        clicker = std::thread([window] {
            Sleep(300);
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
    };
    const INT_PTR result = dialog.RunModal();
    // A std::thread that is still joinable when destroyed terminates the program, so the join
    // comes before anything that could leave the test.
    clicker.join();
    EXPECT_EQ(result, IDCANCEL);
}

// Uses a modeless window and sends directly, so no loop is needed. OnNotify's 1234 and kAnswer's
// 99 must come back from SendMessageW, and an unhandled message gives 0.
TEST(DialogMessages, HandlerResultsReachTheSender) {
    ScriptedDialog dialog;
    ASSERT_TRUE(dialog.Create());
    const HWND window = dialog.Handle();
    NMHDR header{window, 0, kNotifyCode};
    EXPECT_EQ(SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 1234);
    EXPECT_EQ(SendMessageW(window, kAnswer, 0, 0), 99);
    EXPECT_EQ(SendMessageW(window, kUnhandled, 0, 0), 0);
    EXPECT_FALSE(dialog.Create()) << "one window per object";
    DestroyWindow(window);
    EXPECT_EQ(dialog.Handle(), nullptr);
    EXPECT_EQ(dialog.finalDestroys, 1);
}

// Must be created with new, since OnFinalDestroy deletes the object; nothing may touch its members
// after that call. The flag is held by reference and has to outlive the dialog.
class SelfDeletingDialog : public Dialog {
public:
    explicit SelfDeletingDialog(bool& deleted) : Dialog(IDD_TEST_DIALOG), m_deleted(deleted) {}
    ~SelfDeletingDialog() override { m_deleted = true; }

protected:
    void OnFinalDestroy() override { delete this; }

private:
    bool& m_deleted;
};

TEST(DialogLifetime, HeapDialogMayDeleteItselfWhenItsWindowGoes) {
    bool deleted = false;
    auto* dialog = new SelfDeletingDialog(deleted);
    ASSERT_TRUE(dialog->Create());
    // Copied while the object lives: after DestroyWindow the dialog pointer dangles, and the last
    // check needs just the handle.
    const HWND window = dialog->Handle();
    EXPECT_FALSE(deleted);
    DestroyWindow(window);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(window));
}

TEST(DialogLifetime, DestroyingTheObjectDestroysItsWindow) {
    HWND window = nullptr;
    {
        ScriptedDialog dialog;
        ASSERT_TRUE(dialog.Create());
        window = dialog.Handle();
    }
    EXPECT_FALSE(IsWindow(window));
}

// Runs the given function as the start-up step and passes its result on: false ends Run with 0,
// true lets it enter the message loop.
class ScriptedApplication : public Application {
public:
    explicit ScriptedApplication(std::function<bool()> start) : m_start(std::move(start)) {}
    HINSTANCE instanceAtStart = nullptr;

protected:
    bool InitInstance() override {
        instanceAtStart = Instance();
        return m_start();
    }

private:
    std::function<bool()> m_start;
};

TEST(Application, StartUpThatEndsTheProgramReturnsZero) {
    ScriptedApplication app([] { return false; });
    const HINSTANCE module = GetModuleHandleW(nullptr);
    EXPECT_EQ(app.Run(module), 0);
    EXPECT_EQ(app.instanceAtStart, module);
}

TEST(Application, MessageLoopEndsWithTheQuitCode) {
    ScriptedApplication app([] {
        // The quit is already waiting when the loop starts, so Run returns its code at once.
        PostQuitMessage(3);
        return true;
    });
    EXPECT_EQ(app.Run(GetModuleHandleW(nullptr)), 3);
}

}  // namespace
}  // namespace vanterra::ui
