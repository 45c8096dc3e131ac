#pragma once

#include <string>

#include "app/ui/Button.h"
#include "app/ui/Dialog.h"

namespace vanterra {

// The launcher's one dialog: the choice between the 32-bit and the 64-bit program, and
// starting the chosen one.
class CQuillonDlg : public ui::Dialog {
public:
    CQuillonDlg();

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnBnClickedRadio32Bit();
    void OnBnClickedRadio64Bit();
    void OnBnClickedOk();
    void OnBnClickedCancel();
    bool OnPaint();
    HICON OnQueryDragIcon() const;

    void StartChosenProgram();
    void Tell(const std::wstring& text) const;

    ui::Button m_radio32;
    ui::Button m_radio64;
    HICON m_hIcon;
};

}  // namespace vanterra
