/*
 * Turns one raw name into one a folder entry can take, changing a single string step by step. The
 * order matters: the device test needs the end trimmed and forbidden characters replaced, and the
 * length cut comes after it because that step can add a unit.
 */
#include "engine/scan/NameSanitizer.h"

#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

bool IsDeviceName(std::u16string_view base) {
    static constexpr std::u16string_view kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
    for (const auto device : kDevices)
        if (EqualsIgnoreAsciiCase(base, device)) return true;
    // Superscript 1, 2 and 3 count as port digits too. The length of 4 keeps COM10 an ordinary
    // name.
    if (base.size() == 4 && (StartsWithIgnoreAsciiCase(base, u"COM") || StartsWithIgnoreAsciiCase(base, u"LPT"))) {
        const char16_t d = base[3];
        return (d >= u'0' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

}  // namespace

std::u16string SanitizeNameComponent(std::u16string_view name) {
    std::size_t b = 0, e = name.size();
    while (b < e && IsBlank(name[b])) ++b;
    while (e > b && IsBlank(name[e - 1])) --e;
    std::u16string out(name.substr(b, e - b));
    for (char16_t& c : out)
        if (c < 0x20 || std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) c = u'_';
    while (!out.empty() && (out.back() == u'.' || out.back() == u' ')) out.pop_back();
    if (out.empty()) return u"_";

    // Windows opens a device for these whatever follows the first dot.
    const std::size_t dot = out.find(u'.');
    std::size_t baseEnd = dot == std::u16string::npos ? out.size() : dot;
    while (baseEnd > 0 && out[baseEnd - 1] == u' ') --baseEnd;
    const std::u16string_view whole(out);
    // The new string is complete before it is assigned, so the views into the old text hold while
    // it is built. "nul.tar.gz" becomes "nul_.tar.gz".
    if (IsDeviceName(whole.substr(0, baseEnd)))
        out = std::u16string(whole.substr(0, baseEnd)).append(u"_").append(whole.substr(baseEnd));

    if (out.size() > kMaxNameComponent) {
        const std::size_t ext = out.rfind(u'.');
        std::u16string extension;
        // A leading dot starts no extension, and one of 64 units or more is cut like the rest. For
        // a long name ending in ".txt", 251 units remain for the part before it.
        if (ext != std::u16string::npos && ext > 0 && out.size() - ext < 64) extension = out.substr(ext);
        // Without a kept extension the cut can leave a dot or blank at the end, hence the second
        // trim.
        out = out.substr(0, Utf16PrefixLength(out, kMaxNameComponent - extension.size())) + extension;
        while (!out.empty() && (out.back() == u'.' || out.back() == u' ')) out.pop_back();
        if (out.empty()) return u"_";
    }
    return out;
}

}  // namespace vanterra
