#include "engine/scan/SaveNameSet.h"

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"

namespace vanterra {

std::u16string SaveNameSet::Claim(const std::u16string& folder, std::u16string_view name) {
    std::set<std::u16string>& taken = m_taken[folder];
    std::u16string candidate(name);
    const std::size_t dot = name.rfind(u'.');
    const std::size_t split = dot == std::u16string_view::npos || dot == 0 ? name.size() : dot;
    for (std::int64_t n = 1; !taken.insert(ToUpperAscii(candidate)).second; ++n)
        candidate = std::u16string(name.substr(0, split)) + FormatText(u" (%lld)", {n}) +
                    std::u16string(name.substr(split));
    return candidate;
}

}  // namespace vanterra
