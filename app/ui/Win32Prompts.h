#pragma once

#include "app/ui/IPrompts.h"

namespace vanterra::ui {

// The boxes as MessageBoxW shows them. Every caption is passed explicitly: under Wine a null
// caption shows "Error", not the program's name.
class Win32Prompts : public IPrompts {
public:
    // `programName`: the caption of the plain and exclamation boxes, normally ProgramName().
    Win32Prompts(std::wstring applicationTitle, std::wstring programName);

    void Information(HWND owner, const std::wstring& text) override;
    bool Question(HWND owner, const std::wstring& text, QuestionIcon icon = QuestionIcon::Question) override;
    void Plain(HWND owner, const std::wstring& text) override;
    bool PlainQuestion(HWND owner, const std::wstring& text) override;
    void Exclamation(HWND owner, const std::wstring& text) override;

    // The running program file's name without folder and extension ("Vanterra").
    static std::wstring ProgramName();

private:
    std::wstring m_title;
    std::wstring m_programName;
};

}  // namespace vanterra::ui
