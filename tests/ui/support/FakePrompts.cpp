/*
 * Each prompt is recorded in one shared list, in the order shown, and returns at once without a
 * real window. Questions then run the test's hook and look their answer up by exact text, falling
 * back to the default.
 */
#include "tests/ui/support/FakePrompts.h"

namespace vanterra::test {

void FakePrompts::Information(HWND owner, const std::wstring& text) {
    boxes.push_back({Kind::Information, text, owner});
}

bool FakePrompts::Question(HWND owner, const std::wstring& text, QuestionIcon icon) {
    boxes.push_back(
        {icon == QuestionIcon::Information ? Kind::QuestionWithInformationIcon : Kind::Question, text, owner});
    // The box is recorded before the hook runs and the answer is read after it, so the hook can
    // still set the reply to this very question. Its reference points into boxes and may not
    // outlive the recording of another box.
    if (whileAsking) whileAsking(boxes.back());
    const auto found = answers.find(text);
    return found == answers.end() ? defaultAnswer : found->second;
}

void FakePrompts::Plain(HWND owner, const std::wstring& text) {
    boxes.push_back({Kind::Plain, text, owner});
}

bool FakePrompts::PlainQuestion(HWND owner, const std::wstring& text) {
    boxes.push_back({Kind::PlainQuestion, text, owner});
    if (whileAsking) whileAsking(boxes.back());
    const auto found = answers.find(text);
    return found == answers.end() ? defaultAnswer : found->second;
}

void FakePrompts::Exclamation(HWND owner, const std::wstring& text) {
    boxes.push_back({Kind::Exclamation, text, owner});
}

std::vector<std::wstring> FakePrompts::Texts() const {
    std::vector<std::wstring> texts;
    for (const Box& box : boxes) texts.push_back(box.text);
    return texts;
}

}  // namespace vanterra::test
