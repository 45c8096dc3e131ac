#pragma once

#include <windows.h>

#include "app/ui/Window.h"

namespace vanterra::ui {

// A dialog made from a template in the program's resources and bound to its window: the
// window keeps the object in DWLP_USER and every message reaches the virtual handlers below.
//
// Modal use runs our own loop (RunModal/EndModal) so that a dialog can look at each message
// before the dialog manager does (PreTranslate). Modeless use is Create; a modeless dialog that
// lives on the heap may delete itself in OnFinalDestroy.
class Dialog : public Window {
public:
    explicit Dialog(UINT templateId, HWND owner = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Makes the window modeless. Fails when the template is missing or the window exists.
    bool Create();

    // Makes the window, disables the owner and pumps this thread's messages until EndModal or
    // WM_QUIT; then enables the owner again and destroys the window. Returns the value given to
    // EndModal, or -1 when the window could not be made, was destroyed by someone else or the
    // thread is quitting (the WM_QUIT is posted again for the loop outside).
    INT_PTR RunModal();
    void EndModal(INT_PTR result);

protected:
    // Returns TRUE to let the dialog manager put the focus on the first control.
    virtual BOOL OnInitDialog();
    // Returns whether the command was handled. OK and Cancel go to OnOK and OnCancel.
    virtual bool OnCommand(int id, int code, HWND control);
    // The notification's result.
    virtual LRESULT OnNotify(const NMHDR& header);
    // Every other message; returns whether it was handled and then sets result.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Sees each message of the modal loop before the dialog manager; returns true to drop it.
    virtual bool PreTranslate(MSG& message);
    // The window is gone (WM_NCDESTROY): the object is free again.
    virtual void OnFinalDestroy();

    virtual void OnOK();
    virtual void OnCancel();

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HWND m_owner;
    bool m_modalEnded = false;
    INT_PTR m_modalResult = -1;
};

}  // namespace vanterra::ui
