#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/ui/Window.h"

namespace vanterra::ui {

// A dialog made from a template in the program's resources and bound to its window: the
// window keeps the object in DWLP_USER and every message reaches the virtual handlers below.
//
// Modal use runs our own loop (RunModal/EndModal) so that a dialog can look at each message
// before the dialog manager does (PreTranslate). Modeless use is Create; a modeless dialog that
// lives on the heap deletes itself in OnFinalDestroy (see CreateOwned).
//
// Notifications and commands from a child control go first to the ReflectedControl bound to
// that control (the tree and the check-box list handle their own), then to the handlers here.
class Dialog : public Window {
public:
    explicit Dialog(UINT templateId, HWND owner = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Makes the window modeless (hidden unless the template says WS_VISIBLE). Fails when the
    // template is missing, a control cannot be made or the window exists.
    bool Create();
    // The same with `parent` as the owner window, for a page that is made before its parent
    // is known.
    bool Create(HWND parent);

    // Makes a heap dialog modeless under `parent` and hands it its own life: from then on it
    // goes with its window (its OnFinalDestroy must delete it). When the window cannot be
    // made, the dialog is freed here and null is returned.
    template <class Page>
    static Page* CreateOwned(std::unique_ptr<Page> page, HWND parent) {
        if (!page || !page->Create(parent)) return nullptr;
        return page.release();
    }

    // Makes the window, disables the owner and pumps this thread's messages until EndModal or
    // WM_QUIT; then enables the owner again and destroys the window. Returns the value given to
    // EndModal, or -1 when the window could not be made, was destroyed by someone else or the
    // thread is quitting (the WM_QUIT is posted again for the loop outside).
    INT_PTR RunModal();
    void EndModal(INT_PTR result);

    // The dialog object of one of our dialog windows, or null.
    static Dialog* FromHandle(HWND window);

    // One message of any of our loops: the top-level window of msg.hwnd decides. When that is
    // one of our dialogs, its PreTranslate sees the message first (true drops it), then the
    // dialog manager for that dialog (Tab, arrows, mnemonics); anything else is translated and
    // dispatched. So every visible page, modal or not, keeps its keyboard handling.
    static void RouteMessage(MSG& message);

protected:
    // Returns TRUE to let the dialog manager put the focus on the first control.
    virtual BOOL OnInitDialog();
    // Returns whether the command was handled. A click (BN_CLICKED) goes to OnButtonClicked.
    virtual bool OnCommand(int id, int code, HWND control);
    // A click on the button `id`; Enter and Escape come here as OK and Cancel through the
    // dialog manager. Returns whether it was handled. OK and Cancel go to OnOK and OnCancel.
    virtual bool OnButtonClicked(int id);
    // The notification's result.
    virtual LRESULT OnNotify(const NMHDR& header);
    // Every other message; returns whether it was handled and then sets result.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Sees each message for this dialog (or its controls) in our loops before the dialog
    // manager; returns true to drop it.
    virtual bool PreTranslate(MSG& message);
    // The window is gone (WM_NCDESTROY): the object is free again; a heap page deletes itself
    // here. Not called for a window that goes while Create is still making it.
    virtual void OnFinalDestroy();

    virtual void OnOK();
    virtual void OnCancel();

    // The dialog's controls by id.
    void ShowItem(int id, bool show) const { ShowWindow(Item(id), show ? SW_SHOW : SW_HIDE); }
    void EnableItem(int id, bool enable) const { EnableWindow(Item(id), enable ? TRUE : FALSE); }
    bool IsChecked(int id) const { return IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED; }
    void SetChecked(int id, bool checked) const { CheckDlgButton(m_hwnd, id, checked ? BST_CHECKED : BST_UNCHECKED); }
    std::wstring ItemText(int id) const { return Window(Item(id)).Text(); }
    void SetItemText(int id, const std::wstring& text) const { SetDlgItemTextW(m_hwnd, id, text.c_str()); }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HWND m_owner;
    bool m_modalEnded = false;
    INT_PTR m_modalResult = -1;
    bool m_creating = false;
};

}  // namespace vanterra::ui
