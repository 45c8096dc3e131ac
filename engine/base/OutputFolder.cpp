/*
 * Checks whether a name can stand as one component of an output path, and joins a name to its
 * folder; JoinPath itself checks nothing, so the check must come first.
 */
#include "engine/base/OutputFolder.h"

#include "engine/base/Utf16.h"

namespace vanterra {

bool IsPlainNameComponent(std::u16string_view name) {
    if (name.empty() || name.back() == u'.' || name.back() == u' ') return false;
    for (const char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
    // Windows opens a device for these names whatever follows the first dot.
    const std::u16string_view stem = name.substr(0, name.find(u'.'));
    // Blanks before the dot are dropped too, so "con .txt" is compared as "con".
    std::u16string base(stem);
    while (!base.empty() && base.back() == u' ') base.pop_back();
    static constexpr std::u16string_view kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
    for (const auto device : kDevices)
        if (EqualsIgnoreAsciiCase(base, device)) return false;
    // COM and LPT need exactly one more character, so COM10 passes; superscript 1, 2 and 3 count
    // as digits.
    if (base.size() == 4 && (StartsWithIgnoreAsciiCase(base, u"COM") || StartsWithIgnoreAsciiCase(base, u"LPT")) &&
        ((base[3] >= u'0' && base[3] <= u'9') || base[3] == u'\u00B9' || base[3] == u'\u00B2' || base[3] == u'\u00B3'))
        return false;
    return true;
}

std::u16string JoinPath(std::u16string_view parent, std::u16string_view name) {
#ifdef _WIN32
    constexpr char16_t kSeparator = u'\\';
#else
    constexpr char16_t kSeparator = u'/';
#endif
    std::u16string path(parent);
    // An empty parent gets no separator, which would make the path start at the root.
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path.push_back(kSeparator);
    path.append(name);
    return path;
}

}  // namespace vanterra
