/*
 * Reads the launcher's settings file as raw bytes and turns them into two program names.
 * ReadProgInf fills the byte string, and ParseProgInf widens it, splits it and trims both halves;
 * neither keeps any state.
 */
#include "app/launcher/ProgInf.h"

namespace vanterra {
namespace {

std::wstring Widen(std::string_view bytes, UINT codePage) {
    // MultiByteToWideChar treats a size of zero as an error, so empty text is answered here.
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    // The first call only measures; the second fills a string of exactly that length. With the
    // size passed in, no terminator is counted.
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, text.data(), length);
    return text;
}

// An editor ends the line with CR LF or LF; blanks around the "*" are as easily typed.
std::wstring Trimmed(std::wstring_view name) {
    constexpr std::wstring_view kBlanks = L" \t\r\n";
    const size_t first = name.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos) return {};
    const size_t last = name.find_last_not_of(kBlanks);
    return std::wstring(name.substr(first, last - first + 1));
}

}  // namespace

ProgInf ParseProgInf(std::string_view bytes, UINT codePage) {
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::wstring text = Widen(bytes, codePage);
    const size_t star = text.find(L'*');
    ProgInf result;
    if (star == std::wstring::npos) return result;
    result.ok = true;
    result.name32 = Trimmed(std::wstring_view(text).substr(0, star));
    // For "a.exe * b.exe" the star is at 6, so the halves are "a.exe " and " b.exe" before
    // trimming. A star at the very end gives an empty second name, and ok stays true: callers
    // check the names themselves.
    result.name64 = Trimmed(std::wstring_view(text).substr(star + 1));
    return result;
}

bool ReadProgInf(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.resize(kProgInfMaxBytes);
    DWORD total = 0;
    bool ok = true;
    while (total < kProgInfMaxBytes) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + total, kProgInfMaxBytes - total, &got, nullptr)) {
            ok = false;
            break;
        }
        // A read of zero bytes is the end of the file; a shorter read than asked for just goes
        // round again.
        if (got == 0) break;
        total += got;
    }
    CloseHandle(file);
    bytes.resize(ok ? total : 0);
    return ok;
}

}  // namespace vanterra
