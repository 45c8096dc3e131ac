/*
 * Shows message boxes under two captions, both set at construction: Information and Question use
 * the application title, the others the program name. ProgramName works one out from the running
 * executable's path, without using either member.
 */
#include "app/ui/Win32Prompts.h"

#include <utility>

namespace vanterra::ui {

Win32Prompts::Win32Prompts(std::wstring applicationTitle, std::wstring programName)
    : m_title(std::move(applicationTitle)), m_programName(std::move(programName)) {}

void Win32Prompts::Information(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), m_title.c_str(), MB_OK | MB_ICONINFORMATION);
}

bool Win32Prompts::Question(HWND owner, const std::wstring& text, QuestionIcon icon) {
    const UINT style = MB_YESNO | (icon == QuestionIcon::Information ? MB_ICONINFORMATION : MB_ICONQUESTION);
    // Any result but Yes, including a box that could not be shown, counts as no.
    return MessageBoxW(owner, text.c_str(), m_title.c_str(), style) == IDYES;
}

void Win32Prompts::Plain(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), m_programName.c_str(), MB_OK);
}

bool Win32Prompts::PlainQuestion(HWND owner, const std::wstring& text) {
    return MessageBoxW(owner, text.c_str(), m_programName.c_str(), MB_YESNO) == IDYES;
}

void Win32Prompts::Exclamation(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), m_programName.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

std::wstring Win32Prompts::ProgramName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and so on, until the path fits.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    // Drops only the last extension: "scan.v2.exe" gives "scan.v2". A name whose only dot comes
    // first is kept whole, so it never becomes empty.
    if (dot != std::wstring::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace vanterra::ui
