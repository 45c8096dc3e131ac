#include "engine/fs/ParserChoice.h"

#include <utility>

#include "engine/base/Utf16.h"

namespace vanterra {

ParserKind ChooseParser(std::u16string_view fileSystemName) {
    // Each parser adds its names here, in the page's order.
    static constexpr std::pair<std::u16string_view, ParserKind> kNames[] = {
        {u"ntfs", ParserKind::Ntfs},
    };
    for (const auto& [name, kind] : kNames)
        if (EqualsIgnoreAsciiCase(fileSystemName, name)) return kind;
    return ParserKind::None;
}

}  // namespace vanterra
