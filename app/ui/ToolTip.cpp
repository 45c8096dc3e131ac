/*
 * Registers a page's controls with one tooltip window and supplies their tip texts. Create comes
 * first, since adding or reading gives nothing without a window. The page and control handles
 * identify a tool, so the calls that add, change or read one build that pair through ToolOf. Fixed
 * texts are handed over at once, while a callback text is read from its control when the tooltip
 * asks.
 */
#include "app/ui/ToolTip.h"

#include <commctrl.h>

namespace vanterra::ui {
namespace {

TTTOOLINFOW ToolOf(HWND page, HWND control) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = page;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    return tool;
}

}  // namespace

bool ToolTip::Create(HWND page) {
    m_page = page;
    // Bound, so that the page hands the tooltip's requests for text back to it.
    Bind(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr,
                         GetModuleHandleW(nullptr), nullptr));
    return m_hwnd != nullptr;
}

bool ToolTip::Add(HWND control, const std::wstring& text) {
    if (!m_hwnd || !control) return false;
    TTTOOLINFOW tool = ToolOf(m_page, control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    // The text pointer stays null here, so the query only tells whether the control is already a
    // tool; if so, its text is replaced instead of a second tool being added.
    TTTOOLINFOW existing = ToolOf(m_page, control);
    if (Send(TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&existing))) {
        Send(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        return true;
    }
    return Send(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
}

bool ToolTip::AddShowingItsText(HWND control) {
    if (!m_hwnd || !control) return false;
    // A long text wraps instead of running off the screen.
    Send(TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    TTTOOLINFOW tool = ToolOf(m_page, control);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    return Send(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
}

bool ToolTip::OnReflectedNotify(const NMHDR& header, LRESULT& result) {
    if (header.code != TTN_GETDISPINFOW) return false;
    // Only the text-showing tools ask: the others carry their text.
    auto& request = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
    // With TTF_IDISHWND, idFrom holds the control's window handle rather than a numeric id.
    m_shownText = (request.uFlags & TTF_IDISHWND) ? Window(reinterpret_cast<HWND>(header.idFrom)).Text() : std::wstring();
    request.lpszText = m_shownText.data();
    result = 0;
    return true;
}

std::wstring ToolTip::TextOf(HWND control) const {
    if (!m_hwnd) return {};
    // Room for 1023 characters and the ending zero; zeroed first, so a control without a tool
    // yields an empty string.
    wchar_t buffer[1024] = {};
    TTTOOLINFOW tool = ToolOf(m_page, control);
    tool.lpszText = buffer;
    Send(TTM_GETTEXTW, static_cast<WPARAM>(std::size(buffer)), reinterpret_cast<LPARAM>(&tool));
    return buffer;
}

}  // namespace vanterra::ui
