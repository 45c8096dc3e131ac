#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vanterra::ui {

// The folder browser, injectable for tests.
class IFolderPicker {
public:
    virtual ~IFolderPicker() = default;
    // The chosen folder's path; nothing when the user cancels or the choice has no path.
    virtual std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& title) = 0;
};

}  // namespace vanterra::ui
