#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/IFilePicker.h"
#include "app/ui/IFolderPicker.h"
#include "app/ui/IUrlOpener.h"

namespace vanterra::test {

// Hands out the scripted choices in order (nothing, as a cancel, once they run out) and
// records each request.
class FakeFilePicker : public ui::IFilePicker {
public:
    std::deque<std::optional<Choice>> choices;
    std::vector<Request> requests;
    std::vector<HWND> owners;

    // Save: a chosen file that exists is asked about (recorded), and kept only when
    // replaceAnswer says so; otherwise the dialog gives nothing, as when the user cancels.
    std::vector<std::wstring> replaceQuestions;
    bool replaceAnswer = true;

    std::optional<Choice> OpenFile(HWND owner, const Request& request) override;
    std::optional<Choice> SaveFile(HWND owner, const Request& request) override;
};

class FakeFolderPicker : public ui::IFolderPicker {
public:
    std::deque<std::optional<std::wstring>> choices;
    std::vector<std::wstring> titles;
    std::vector<HWND> owners;

    std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& title) override;
};

// Records each address instead of starting a browser.
class FakeUrlOpener : public ui::IUrlOpener {
public:
    struct Opened {
        HWND owner;
        std::wstring url;
        int showCommand;
    };
    std::vector<Opened> opened;

    void Open(HWND owner, const std::wstring& url, int showCommand) override;
};

}  // namespace vanterra::test
