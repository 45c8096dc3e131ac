#pragma once

#include "app/ui/IFolderPicker.h"

namespace vanterra::ui {

// SHBrowseForFolderW and SHGetPathFromIDListW, with COM initialised around them.
class Win32FolderPicker : public IFolderPicker {
public:
    std::optional<std::wstring> PickFolder(HWND owner, const std::wstring& title) override;
};

}  // namespace vanterra::ui
