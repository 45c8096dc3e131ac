#pragma once

#include "app/ui/IUrlOpener.h"

namespace vanterra::ui {

// ShellExecuteW with the verb "open".
class ShellUrlOpener : public IUrlOpener {
public:
    void Open(HWND owner, const std::wstring& url, int showCommand) override;
};

}  // namespace vanterra::ui
