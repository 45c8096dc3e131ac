#pragma once

#include <windows.h>

#include <string>

#include "app/ui/Font.h"
#include "app/ui/ReflectedControl.h"

namespace vanterra::ui {

class IUrlOpener;
class ToolTip;

// A button of a template shown as a link: its address as blue underlined text, sized to that
// text, no focus rectangle and a hand cursor. A click opens prefix + address through the
// IUrlOpener. The button is drawn by us (BS_OWNERDRAW, reflected WM_DRAWITEM).
class LinkButton : public ReflectedControl {
public:
    LinkButton() = default;
    ~LinkButton() override;

    // Takes over `button`; `opener` must outlive it. `tips` gets `tooltip` for the button.
    void Init(HWND button, const std::wstring& prefix, const std::wstring& address, IUrlOpener& opener,
              ToolTip& tips, const std::wstring& tooltip);
    // What a click opens.
    std::wstring Target() const { return m_prefix + m_address; }

    bool OnReflectedCommand(int code, LRESULT& result) override;
    bool OnReflectedDrawItem(const DRAWITEMSTRUCT& item) override;

private:
    static LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
    void FitToText() const;

    std::wstring m_prefix;
    std::wstring m_address;
    IUrlOpener* m_opener = nullptr;
    Font m_font;
};

}  // namespace vanterra::ui
