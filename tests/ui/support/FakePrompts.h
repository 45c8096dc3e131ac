#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ui/IPrompts.h"

namespace vanterra::test {

// Records every box a page shows and answers questions by their text.
class FakePrompts : public ui::IPrompts {
public:
    enum class Kind { Information, Question, QuestionWithInformationIcon, Plain, PlainQuestion, Exclamation };
    struct Box {
        Kind kind;
        std::wstring text;
        HWND owner;
    };

    // Answers for questions, by exact text; any other question gets defaultAnswer.
    std::map<std::wstring, bool> answers;
    bool defaultAnswer = false;
    std::vector<Box> boxes;
    // Runs while a question is open, as the user could act on the page behind it.
    std::function<void(const Box&)> whileAsking;

    void Information(HWND owner, const std::wstring& text) override;
    bool Question(HWND owner, const std::wstring& text, QuestionIcon icon = QuestionIcon::Question) override;
    void Plain(HWND owner, const std::wstring& text) override;
    bool PlainQuestion(HWND owner, const std::wstring& text) override;
    void Exclamation(HWND owner, const std::wstring& text) override;

    // The texts shown, in order.
    std::vector<std::wstring> Texts() const;
};

}  // namespace vanterra::test
