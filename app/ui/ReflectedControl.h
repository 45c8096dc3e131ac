#pragma once

#include "app/ui/Window.h"

namespace vanterra::ui {

// A control wrapper that handles some of its own notifications. Once bound, the Dialog that
// is the control's parent hands each WM_NOTIFY and WM_COMMAND from the control to the wrapper
// first; when the wrapper reports it handled, the page never sees the message.
//
// The binding is kept by control window, so it holds for whichever of our dialogs the control
// sits in; it goes with Unbind or the wrapper's destruction (a wrapper must not outlive its
// binding to a window that is gone and whose handle may come back for another window).
class ReflectedControl : public Window {
public:
    ReflectedControl() = default;
    virtual ~ReflectedControl();
    ReflectedControl(const ReflectedControl&) = delete;
    ReflectedControl& operator=(const ReflectedControl&) = delete;

    // Wraps `control` and registers this wrapper for its notifications.
    void Bind(HWND control);
    void Unbind();

    // The wrapper registered for `control`, or null.
    static ReflectedControl* FromHandle(HWND control);

    // Return true when handled; `result` is then the message's result.
    virtual bool OnReflectedNotify(const NMHDR& header, LRESULT& result);
    virtual bool OnReflectedCommand(int code, LRESULT& result);
    // WM_DRAWITEM of an owner-drawn control; return true when drawn.
    virtual bool OnReflectedDrawItem(const DRAWITEMSTRUCT& item);
};

}  // namespace vanterra::ui
