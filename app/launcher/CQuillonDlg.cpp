/*
 * Keeps two radio buttons as an exclusive pair and, on OK, turns the ticked one into a program
 * started from the launcher's own folder. Clicks arrive through OnButtonClicked, which hands each
 * known id to its handler, while OnMessage takes over drawing the icon. The choice is stored
 * nowhere but in the buttons: StartChosenProgram asks them just before it starts anything.
 */
#include "app/launcher/CQuillonDlg.h"

#include <shellapi.h>

#include "app/launcher/LauncherPaths.h"
#include "app/launcher/ProgInf.h"
#include "app/res/LauncherResource.h"

namespace vanterra {

CQuillonDlg::CQuillonDlg()
    : Dialog(IDD_LAUNCHER), m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_LAUNCHER))) {}

BOOL CQuillonDlg::OnInitDialog() {
    // The controls exist only once the dialog's window does, so they are attached here and not in
    // the constructor, and before the first SetCheck.
    m_radio32.Attach(Item(IDC_RADIO_32BIT));
    m_radio64.Attach(Item(IDC_RADIO_64BIT));
    Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_radio64.SetCheck(true);
    m_radio32.SetCheck(false);
    return TRUE;
}

bool CQuillonDlg::OnButtonClicked(int id) {
    switch (id) {
    case IDC_RADIO_32BIT:
        OnBnClickedRadio32Bit();
        return true;
    case IDC_RADIO_64BIT:
        OnBnClickedRadio64Bit();
        return true;
    case IDOK:
        OnBnClickedOk();
        return true;
    case IDCANCEL:
        OnBnClickedCancel();
        return true;
    default:
        return false;
    }
}

bool CQuillonDlg::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        return true;
    default:
        return false;
    }
}

void CQuillonDlg::OnBnClickedRadio32Bit() {
    // Both buttons are set on each click, so ticking one always clears the other.
    m_radio32.SetCheck(true);
    m_radio64.SetCheck(false);
}

void CQuillonDlg::OnBnClickedRadio64Bit() {
    m_radio64.SetCheck(true);
    m_radio32.SetCheck(false);
}

void CQuillonDlg::OnBnClickedOk() {
    StartChosenProgram();
    // The dialog closes even when nothing could be started; StartChosenProgram has shown its
    // message by then.
    EndModal(IDOK);
}

void CQuillonDlg::OnBnClickedCancel() {
    EndModal(IDCANCEL);
}

// While minimised the dialog is only its icon; otherwise the normal painting.
bool CQuillonDlg::OnPaint() {
    if (!IsIconic(m_hwnd)) return false;
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(m_hwnd, &paint);
    SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(m_hwnd, &client);
    // Centres the icon; the + 1 rounds an odd gap up. A client width of 37 and an icon width of 32
    // give (37 - 32 + 1) / 2 = 3.
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hwnd, &paint);
    return true;
}

HICON CQuillonDlg::OnQueryDragIcon() const {
    return m_hIcon;
}

void CQuillonDlg::StartChosenProgram() {
    const std::wstring folder = FolderOf(ModulePath());
    std::string bytes;
    if (!ReadProgInf(folder + L"prog.inf", bytes)) {
        Tell(L"Cannot open prog.inf");
        return;
    }
    const ProgInf inf = ParseProgInf(bytes);
    if (!inf.ok) {
        Tell(L"prog.inf is not valid: no * found");
        return;
    }
    // The reference points into inf, which lives until the end of this method, so no name is
    // copied.
    const std::wstring& name = m_radio32.IsChecked() ? inf.name32 : inf.name64;
    if (name.empty()) {
        Tell(L"prog.inf names no program for the selected version");
        return;
    }
    // The shell, not CreateProcess: the program asks for administrator rights, and only the
    // shell brings up the elevation prompt.
    const HINSTANCE started =
        ShellExecuteW(m_hwnd, L"open", (folder + name).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW returns no real handle: a value above 32 means success, and 32 or less is an
    // error code.
    if (reinterpret_cast<INT_PTR>(started) <= 32) Tell(L"Cannot start " + name);
}

void CQuillonDlg::Tell(const std::wstring& text) const {
    MessageBoxW(m_hwnd, text.c_str(), L"Vanterra Launcher", MB_OK | MB_ICONINFORMATION);
}

}  // namespace vanterra
