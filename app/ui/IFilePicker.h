#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vanterra::ui {

// The file-open and file-save dialogs, injectable for tests.
class IFilePicker {
public:
    struct Request {
        // (description, pattern) pairs, e.g. {L"VMDK files", L"*.vmdk"}.
        std::vector<std::pair<std::wstring, std::wstring>> filters;
        // 1-based, as the dialog counts.
        int filterIndex = 1;
        std::wstring title;
    };
    struct Choice {
        std::wstring path;
        // The filter that was chosen, 1-based.
        int filterIndex = 1;
    };

    virtual ~IFilePicker() = default;
    // Only an existing file can be chosen; nothing when the user cancels.
    virtual std::optional<Choice> OpenFile(HWND owner, const Request& request) = 0;
    // Any file name can be chosen; an existing file only after the user agreed to replace it.
    // Nothing when the user cancels.
    virtual std::optional<Choice> SaveFile(HWND owner, const Request& request) = 0;
};

}  // namespace vanterra::ui
