#pragma once

#include <windows.h>

#include <string>

#include "app/ui/Dialog.h"
#include "app/ui/ImageButton.h"
#include "app/ui/ToolTip.h"
#include "app/wizard/Services.h"

namespace vanterra::raw {

// The signature editor (template 155, modal): creates a settings file, or empties an existing
// one, and appends one record per Save. The record comes from the field texts by the engine's
// rules (RawSettingFields.h); only a record that passes them is written. The target file is
// held without sharing while the editor is open.
class RawSettingDlg : public ui::Dialog {
public:
    RawSettingDlg(wizard::Services& services, HWND owner);
    ~RawSettingDlg() override;

    void OnChooseTargetFile();
    void OnSaveEntry();
    void OnHelpButton(int id);

    const std::wstring& TargetPath() const { return m_strTargetPath; }
    const ui::ToolTip& Tips() const { return m_tips; }

protected:
    BOOL OnInitDialog() override;
    bool OnButtonClicked(int id) override;
    bool PreTranslate(MSG& message) override;
    // The target file is let go with the window.
    void OnFinalDestroy() override;

private:
    void CloseTarget();

    wizard::Services& m_services;
    std::wstring m_strTargetPath;
    HANDLE m_targetFile = INVALID_HANDLE_VALUE;
    ui::ToolTip m_tips;
    ui::ImageButton m_imageButtons[14];
};

}  // namespace vanterra::raw
