#include "app/ui/Dialog.h"

#include "app/ui/ReflectedControl.h"

#include <mutex>
#include <unordered_map>

namespace vanterra::ui {
namespace {

// Our dialog windows, looked up for every message of our loops: kept in the process, since
// under Wine a window-property lookup is a round trip to the server.
std::mutex& DialogsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<HWND, Dialog*>& Dialogs() {
    static std::unordered_map<HWND, Dialog*> dialogs;
    return dialogs;
}

// Messages whose dialog-procedure return value is the result itself; every other result
// travels in DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

// Writing the result costs a server round trip under Wine; most results are 0 and already there.
void SetResult(HWND window, LRESULT result) {
    if (IsWindow(window) && GetWindowLongPtrW(window, DWLP_MSGRESULT) != result)
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
}

}  // namespace

Dialog::Dialog(UINT templateId, HWND owner) : m_templateId(templateId), m_owner(owner) {}

Dialog::~Dialog() {
    if (m_hwnd) {
        // The derived parts are gone already: the window must not call back into them.
        SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
        {
            std::lock_guard lock(DialogsMutex());
            Dialogs().erase(m_hwnd);
        }
        DestroyWindow(m_hwnd);
    }
}

bool Dialog::Create() {
    if (m_hwnd) return false;
    // A window that fails half-way is destroyed inside CreateDialogParamW; the object is then
    // still the caller's, so OnFinalDestroy (which may delete it) must not run.
    m_creating = true;
    // Templates live in the program's own module.
    const HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), m_owner,
                                           DialogProc, reinterpret_cast<LPARAM>(this));
    m_creating = false;
    if (!window) m_hwnd = nullptr;
    return window != nullptr;
}

bool Dialog::Create(HWND parent) {
    if (m_hwnd) return false;
    m_owner = parent;
    return Create();
}

Dialog* Dialog::FromHandle(HWND window) {
    if (!window) return nullptr;
    std::lock_guard lock(DialogsMutex());
    const auto found = Dialogs().find(window);
    return found == Dialogs().end() ? nullptr : found->second;
}

void Dialog::RouteMessage(MSG& message) {
    const HWND top = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (Dialog* dialog = FromHandle(top)) {
        // PreTranslate may end the dialog: only the handle is used after it.
        if (dialog->PreTranslate(message)) return;
        if (IsWindow(top) && IsDialogMessageW(top, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

INT_PTR Dialog::RunModal() {
    if (m_hwnd) return -1;
    m_modalEnded = false;
    m_modalResult = -1;
    if (!Create()) return -1;

    const bool disableOwner = m_owner && IsWindowEnabled(m_owner);
    if (disableOwner) EnableWindow(m_owner, FALSE);
    if (m_hwnd && !m_modalEnded && !IsWindowVisible(m_hwnd)) ShowWindow(m_hwnd, SW_SHOWNORMAL);

    bool quitting = false;
    int quitCode = 0;
    while (m_hwnd && !m_modalEnded) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            quitting = true;
            quitCode = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0) break;
        RouteMessage(message);
    }

    // The owner is enabled before the dialog goes, so that Windows hands it the activation.
    if (disableOwner) EnableWindow(m_owner, TRUE);
    if (m_hwnd) DestroyWindow(m_hwnd);
    if (quitting) {
        PostQuitMessage(quitCode);
        return -1;
    }
    return m_modalEnded ? m_modalResult : -1;
}

void Dialog::EndModal(INT_PTR result) {
    m_modalResult = result;
    m_modalEnded = true;
    // EndModal may run inside a message sent to the dialog while the loop waits in
    // GetMessageW, which returns only for a posted message.
    if (m_hwnd) PostMessageW(m_hwnd, WM_NULL, 0, 0);
}

BOOL Dialog::OnInitDialog() {
    return TRUE;
}

bool Dialog::OnCommand(int id, int code, HWND) {
    return code == BN_CLICKED && OnButtonClicked(id);
}

bool Dialog::OnButtonClicked(int id) {
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

LRESULT Dialog::OnNotify(const NMHDR&) {
    return 0;
}

bool Dialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

bool Dialog::PreTranslate(MSG&) {
    return false;
}

void Dialog::OnFinalDestroy() {}

void Dialog::OnOK() {
    EndModal(IDOK);
}

void Dialog::OnCancel() {
    EndModal(IDCANCEL);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* self;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        self->m_hwnd = window;
        SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        std::lock_guard lock(DialogsMutex());
        Dialogs()[window] = self;
    } else {
        // Null for the few messages before WM_INITDIALOG and after WM_NCDESTROY.
        self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    return self ? self->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // A handler may destroy the window and, through OnFinalDestroy, the object: nothing
    // below touches a member after a handler has run.
    const HWND window = m_hwnd;
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND: {
        const auto control = reinterpret_cast<HWND>(lParam);
        LRESULT reflected = 0;
        if (ReflectedControl* wrapper = ReflectedControl::FromHandle(control))
            if (wrapper->OnReflectedCommand(HIWORD(wParam), reflected)) return TRUE;
        return OnCommand(LOWORD(wParam), HIWORD(wParam), control) ? TRUE : FALSE;
    }
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        LRESULT result = 0;
        ReflectedControl* wrapper = ReflectedControl::FromHandle(header.hwndFrom);
        if (!wrapper || !wrapper->OnReflectedNotify(header, result)) result = OnNotify(header);
        SetResult(window, result);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (ReflectedControl* wrapper = ReflectedControl::FromHandle(item.hwndItem))
            if (wrapper->OnReflectedDrawItem(item)) return TRUE;
        break;
    }
    case WM_NCDESTROY:
        SetWindowLongPtrW(window, DWLP_USER, 0);
        {
            std::lock_guard lock(DialogsMutex());
            Dialogs().erase(window);
        }
        m_hwnd = nullptr;
        if (!m_creating) OnFinalDestroy();
        return FALSE;
    default:
        break;
    }
    LRESULT result = 0;
    if (!OnMessage(message, wParam, lParam, result)) return FALSE;
    if (ReturnsResultDirectly(message)) return result;
    SetResult(window, result);
    return TRUE;
}

}  // namespace vanterra::ui
