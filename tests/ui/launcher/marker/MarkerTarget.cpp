#include <windows.h>
#include <shellapi.h>

#include <string>

// Stands in for a program the launcher starts: writes "<own name>.marker" beside itself,
// holding the command line's argument count, and ends.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    if (length == 0 || length >= 4096) return 1;
    std::wstring marker(path, length);
    const size_t dot = marker.rfind(L'.');
    if (dot != std::wstring::npos) marker.resize(dot);
    marker += L".marker";

    int count = 0;
    LocalFree(CommandLineToArgvW(GetCommandLineW(), &count));
    const std::string text = "arguments=" + std::to_string(count - 1);

    const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
