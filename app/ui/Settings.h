#pragma once

#include <string>

namespace vanterra::ui {

// The program's fixed texts and web addresses. The addresses are placeholders until the real
// ones are chosen; pages get a Settings so that tests can see which address was opened.
struct Settings {
    std::wstring applicationTitle = L"Vanterra-x64 v22.0";
    // Opened as "microsoft-edge:" followed by the address.
    std::wstring helpPage = L"https://www.example.com/vanterra/help";
    std::wstring homePage = L"https://www.example.com/vanterra";
    // The About box's links and notice.
    std::wstring makerWebAddress = L"https://www.example.com";
    std::wstring supportAddress = L"support@example.com";
    std::wstring salesAddress = L"sales@example.com";
    std::wstring notice = L"Copyright (C) Example Company. All rights reserved.";
};

// The URI scheme through which the help and home pages are opened.
inline constexpr wchar_t kBrowserScheme[] = L"microsoft-edge:";

}  // namespace vanterra::ui
