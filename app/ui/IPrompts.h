#pragma once

#include <windows.h>

#include <string>

namespace vanterra::ui {

// The message boxes the pages show. The program uses Win32Prompts; tests inject a scripted
// fake that records each box and answers it.
class IPrompts {
public:
    // Which icon a Yes/No question shows: the question mark, or (the volume-list page's close
    // question) the information icon.
    enum class QuestionIcon { Question, Information };

    virtual ~IPrompts() = default;

    // Results, refusals and errors: OK, information icon, the application title as caption.
    virtual void Information(HWND owner, const std::wstring& text) = 0;
    // Yes and No, the application title as caption; returns whether the answer was Yes.
    virtual bool Question(HWND owner, const std::wstring& text, QuestionIcon icon = QuestionIcon::Question) = 0;
    // OK, no icon, captioned with the program's name (the program file's base name).
    virtual void Plain(HWND owner, const std::wstring& text) = 0;
    // Yes and No, no icon, captioned with the program's name; returns whether the answer was Yes.
    virtual bool PlainQuestion(HWND owner, const std::wstring& text) = 0;
    // OK with the exclamation icon, captioned with the program's name.
    virtual void Exclamation(HWND owner, const std::wstring& text) = 0;
};

}  // namespace vanterra::ui
