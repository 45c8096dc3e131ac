/*
 * Shows the About box with texts and link addresses taken from the shared settings. The
 * constructor loads icons and font before the window exists, OnInitDialog hands them to the
 * controls, and the destructor frees the images. Two inputs are changed on the way: Enter and
 * Escape lose their key code, and a hit on the box's own surface is reported as its caption.
 */
#include "app/wizard/CCorvaneAboutDlg.h"

#include "app/res/AboutIds.h"
#include "app/ui/StaticText.h"
#include "app/wizard/Services.h"

namespace vanterra::wizard {

CCorvaneAboutDlg::CCorvaneAboutDlg(Services& services, HWND owner)
    : Dialog(IDD_ABOUT_BOX, owner), m_services(services) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Loaded without LR_SHARED, so both icons belong to this object and the destructor must
    // destroy them.
    m_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(128), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(128), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    m_font.Create(15, FW_SEMIBOLD, L"Arial");
}

CCorvaneAboutDlg::~CCorvaneAboutDlg() {
    if (m_icon) DestroyIcon(m_icon);
    if (m_smallIcon) DestroyIcon(m_smallIcon);
    if (m_banner) DeleteObject(m_banner);
}

BOOL CCorvaneAboutDlg::OnInitDialog() {
    if (m_icon) Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    if (m_smallIcon) Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    // Size 0 by 0 without LR_DEFAULTSIZE keeps the bitmap's own dimensions. The bitmap must live
    // as long as the control shows it.
    m_banner = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(159), IMAGE_BITMAP, 0, 0, 0));
    if (m_banner) ui::StaticText(Item(IDC_ABOUT_BANNER)).SetBitmap(m_banner);

    const ui::Settings& settings = m_services.settings;
    // The tooltip comes first because each link's Init receives it.
    m_tips.Create(m_hwnd);
    m_web.Init(Item(IDC_ABOUT_WEB), L"", settings.makerWebAddress, m_services.urlOpener, m_tips, L"Company website");
    m_support.Init(Item(IDC_ABOUT_SUPPORT), L"mailto:", settings.supportAddress, m_services.urlOpener, m_tips,
                   L"Support email address");
    m_sales.Init(Item(IDC_ABOUT_SALES), L"mailto:", settings.salesAddress, m_services.urlOpener, m_tips,
                 L"Sales email address");

    ui::Window notice(Item(IDC_ABOUT_NOTICE));
    notice.SetText(settings.notice);
    // WM_SETFONT does not copy the font: both controls use the handle of m_font, which therefore
    // has to stay a member.
    notice.SetFont(m_font.Handle());
    ui::Window title(Item(IDC_ABOUT_TITLE));
    title.SetText(settings.applicationTitle);
    title.SetFont(m_font.Handle());
    SetText(settings.applicationTitle);
    return TRUE;
}

bool CCorvaneAboutDlg::PreTranslate(MSG& message) {
    // Enter and Escape reach the dialog manager as no key at all, so neither closes the box.
    if (message.message == WM_KEYDOWN && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) message.wParam = 0;
    return false;
}

void CCorvaneAboutDlg::OnBnClickedOk() { Dialog::OnOK(); }

void CCorvaneAboutDlg::OnOK() { OnBnClickedOk(); }

LRESULT CCorvaneAboutDlg::OnNcHitTest(LPARAM point) {
    // The box moves when dragged by its surface; the frame's own parts (the close box among
    // them) keep their meaning.
    const LRESULT hit = DefWindowProcW(m_hwnd, WM_NCHITTEST, 0, point);
    // Windows starts a window move on a press over HTCAPTION. HTCLIENT becomes HTCAPTION, while
    // HTCLOSE, for example, is returned unchanged.
    return hit == HTCLIENT ? HTCAPTION : hit;
}

bool CCorvaneAboutDlg::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    // Just the hit test is answered here; false leaves other messages to the usual handling.
    if (message != WM_NCHITTEST) return false;
    result = OnNcHitTest(lParam);
    return true;
}

}  // namespace vanterra::wizard
