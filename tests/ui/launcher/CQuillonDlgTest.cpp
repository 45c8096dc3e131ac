#include <gtest/gtest.h>

#include <windows.h>

#include "app/launcher/CQuillonDlg.h"
#include "app/res/LauncherResource.h"

// The launcher's dialog in this process (its template is linked in), for what Wine will not
// send across processes: icon handles. OK and Cancel run in the real launcher (LauncherTest).
namespace vanterra {
namespace {

bool IsChecked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

class LauncherDialog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dialog.Create());
        m_hwnd = m_dialog.Handle();
    }

    CQuillonDlg m_dialog;
    HWND m_hwnd = nullptr;
};

TEST_F(LauncherDialog, OpensWith64BitTickedAndItsIcon) {
    wchar_t caption[64];
    GetWindowTextW(m_hwnd, caption, 64);
    EXPECT_STREQ(caption, L"Vanterra Launcher");
    EXPECT_TRUE(IsChecked(m_hwnd, IDC_RADIO_64BIT));
    EXPECT_FALSE(IsChecked(m_hwnd, IDC_RADIO_32BIT));

    const LRESULT icon = SendMessageW(m_hwnd, WM_GETICON, ICON_BIG, 0);
    EXPECT_NE(icon, 0);
    EXPECT_EQ(SendMessageW(m_hwnd, WM_GETICON, ICON_SMALL, 0), icon);
    EXPECT_EQ(SendMessageW(m_hwnd, WM_QUERYDRAGICON, 0, 0), icon);
}

// The handlers tick their own button and clear the other, whatever the button's style does.
TEST_F(LauncherDialog, EachRadioButtonClearsTheOther) {
    for (const int id : {IDC_RADIO_32BIT, IDC_RADIO_64BIT, IDC_RADIO_32BIT}) {
        const int other = id == IDC_RADIO_32BIT ? IDC_RADIO_64BIT : IDC_RADIO_32BIT;
        SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(m_hwnd, id)));
        EXPECT_TRUE(IsChecked(m_hwnd, id)) << id;
        EXPECT_FALSE(IsChecked(m_hwnd, other)) << id;
    }
}

}  // namespace
}  // namespace vanterra
