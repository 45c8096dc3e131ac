#pragma once

#include <windows.h>

#include <string>

namespace vanterra::ui {

// Opens a web address or a mailto: URI with the system's handler, injectable for tests.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    // `showCommand` is an SW_* value. Whether the handler started is not reported.
    virtual void Open(HWND owner, const std::wstring& url, int showCommand) = 0;
};

}  // namespace vanterra::ui
