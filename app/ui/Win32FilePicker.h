/*
 * Implements the file picker interface with the system's common dialogs, opening and saving
 * through separate methods.
 */
#pragma once

#include "app/ui/IFilePicker.h"

namespace vanterra::ui {

// GetOpenFileNameW with OFN_FILEMUSTEXIST.
class Win32FilePicker : public IFilePicker {
public:
    std::optional<Choice> OpenFile(HWND owner, const Request& request) override;
    std::optional<Choice> SaveFile(HWND owner, const Request& request) override;
};

}  // namespace vanterra::ui
