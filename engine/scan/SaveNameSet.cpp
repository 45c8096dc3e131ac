#include "engine/scan/SaveNameSet.h"

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/scan/NameSanitizer.h"

namespace vanterra {

std::u16string SaveNameSet::Claim(const std::u16string& folder, std::u16string_view name) {
    std::set<std::u16string>& taken = m_taken[folder];
    std::u16string candidate(name);
    const std::size_t dot = name.rfind(u'.');
    const std::size_t split = dot == std::u16string_view::npos || dot == 0 ? name.size() : dot;
    for (std::int64_t n = 1; !taken.insert(FoldCase(candidate)).second; ++n) {
        const std::u16string number = FormatText(u" (%lld)", {n});
        std::u16string_view stem = name.substr(0, split);
        std::u16string_view extension = name.substr(split);
        // The stem gives way so that the numbered name still fits in one folder entry; an
        // extension that leaves no room for it is cut with the stem instead.
        if (extension.size() + number.size() >= kMaxNameComponent) {
            stem = name;
            extension = {};
        }
        stem = stem.substr(0, Utf16PrefixLength(stem, kMaxNameComponent - number.size() - extension.size()));
        candidate = std::u16string(stem) + number + std::u16string(extension);
    }
    return candidate;
}

}  // namespace vanterra
