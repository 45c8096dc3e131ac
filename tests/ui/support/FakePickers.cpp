/*
 * Scripted pickers log each call before taking the next queued choice, so a call made after the
 * queue runs dry is still recorded.
 */
#include "tests/ui/support/FakePickers.h"

namespace vanterra::test {

std::optional<ui::IFilePicker::Choice> FakeFilePicker::OpenFile(HWND owner, const Request& request) {
    requests.push_back(request);
    owners.push_back(owner);
    if (choices.empty()) return std::nullopt;
    auto choice = choices.front();
    choices.pop_front();
    return choice;
}

std::optional<ui::IFilePicker::Choice> FakeFilePicker::SaveFile(HWND owner, const Request& request) {
    // Saving draws from the same queue and logs as opening, so a test queues choices for both in
    // call order.
    auto choice = OpenFile(owner, request);
    // The check looks at the real disk: only a path that already exists raises the replace
    // question, and a scripted cancel passes straight through.
    if (!choice || GetFileAttributesW(choice->path.c_str()) == INVALID_FILE_ATTRIBUTES) return choice;
    replaceQuestions.push_back(choice->path);
    if (!replaceAnswer) return std::nullopt;
    return choice;
}

std::optional<std::wstring> FakeFolderPicker::PickFolder(HWND owner, const std::wstring& title) {
    titles.push_back(title);
    owners.push_back(owner);
    if (choices.empty()) return std::nullopt;
    auto choice = choices.front();
    choices.pop_front();
    return choice;
}

void FakeUrlOpener::Open(HWND owner, const std::wstring& url, int showCommand) {
    opened.push_back({owner, url, showCommand});
}

}  // namespace vanterra::test
