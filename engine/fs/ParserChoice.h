#pragma once
// Which parser serves a file-system name. The volume-scan page and engine-probe share this
// one table: the whole name is compared with A-Z folded, in table order, first match wins.

#include <string_view>

namespace vanterra {

enum class ParserKind { None, Ntfs };

ParserKind ChooseParser(std::u16string_view fileSystemName);

}  // namespace vanterra
