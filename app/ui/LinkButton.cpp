/*
 * Turns an existing button into an owner-drawn link. Init binds the button, stores the text and
 * opener, and installs a window subclass. From then on clicks and draw requests come back through
 * the parent as reflected calls, while the subclass answers the cursor message itself. The same
 * underlined font is used to measure the text and to draw it.
 */
#include "app/ui/LinkButton.h"

#include <commctrl.h>

#include "app/ui/IUrlOpener.h"
#include "app/ui/ToolTip.h"

namespace vanterra::ui {
namespace {

constexpr UINT_PTR kSubclassId = 0x4C4B;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

}  // namespace

LinkButton::~LinkButton() {
    // ButtonProc takes itself off when the window goes first, so only a window that still exists
    // needs the call.
    if (m_hwnd && IsWindow(m_hwnd)) RemoveWindowSubclass(m_hwnd, ButtonProc, kSubclassId);
}

void LinkButton::Init(HWND button, const std::wstring& prefix, const std::wstring& address, IUrlOpener& opener,
                      ToolTip& tips, const std::wstring& tooltip) {
    Bind(button);
    m_prefix = prefix;
    m_address = address;
    m_opener = &opener;
    // Built from the button's current font, and before FitToText, which measures with it.
    m_font.CreateUnderlined(reinterpret_cast<HFONT>(Send(WM_GETFONT)));
    SetText(address);
    Send(BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    SetWindowSubclass(button, ButtonProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    FitToText();
    tips.Add(button, tooltip);
}

void LinkButton::FitToText() const {
    const HDC dc = GetDC(m_hwnd);
    const HGDIOBJ old = SelectObject(dc, m_font.Handle());
    SIZE extent{};
    GetTextExtentPoint32W(dc, m_address.c_str(), static_cast<int>(m_address.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(m_hwnd, dc);
    // One spare pixel on each side in sum: a text of 100 x 16 gives a button of 102 x 18. Position
    // and z-order stay.
    SetWindowPos(m_hwnd, nullptr, 0, 0, extent.cx + 2, extent.cy + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool LinkButton::OnReflectedCommand(int code, LRESULT& result) {
    // Codes other than a click are reported as not handled, so they go on to the page.
    if (code != BN_CLICKED || !m_opener) return false;
    m_opener->Open(GetParent(m_hwnd), Target(), SW_SHOWNORMAL);
    result = 0;
    return true;
}

bool LinkButton::OnReflectedDrawItem(const DRAWITEMSTRUCT& item) {
    // Focus changes are not drawn: a link shows no focus rectangle.
    if (item.itemAction == ODA_FOCUS) return true;
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
    const HGDIOBJ old = SelectObject(item.hDC, m_font.Handle());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : kLinkColour);
    DrawTextW(item.hDC, m_address.c_str(), static_cast<int>(m_address.size()), &area,
              DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    SelectObject(item.hDC, old);
    return true;
}

LRESULT CALLBACK LinkButton::ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR) {
    if (message == WM_SETCURSOR) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, ButtonProc, kSubclassId);
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace vanterra::ui
