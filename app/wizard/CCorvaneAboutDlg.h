#pragma once

#include "app/ui/Dialog.h"
#include "app/ui/Font.h"
#include "app/ui/LinkButton.h"
#include "app/ui/ToolTip.h"

namespace vanterra::wizard {

struct Services;

// The About box (template 100): title, the maker's links, the notice; modal, no owner. It can
// be dragged by any point of its own surface.
class CCorvaneAboutDlg : public ui::Dialog {
public:
    explicit CCorvaneAboutDlg(Services& services, HWND owner = nullptr);
    ~CCorvaneAboutDlg() override;

    const ui::LinkButton& WebLink() const { return m_web; }
    const ui::LinkButton& SupportLink() const { return m_support; }
    const ui::LinkButton& SalesLink() const { return m_sales; }
    const ui::ToolTip& Tips() const { return m_tips; }

    void OnBnClickedOk();
    LRESULT OnNcHitTest(LPARAM point);

protected:
    BOOL OnInitDialog() override;
    bool PreTranslate(MSG& message) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnOK() override;

private:
    Services& m_services;
    ui::Font m_font;
    ui::ToolTip m_tips;
    ui::LinkButton m_web;
    ui::LinkButton m_support;
    ui::LinkButton m_sales;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    HBITMAP m_banner = nullptr;
};

}  // namespace vanterra::wizard
