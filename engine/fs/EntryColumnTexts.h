#pragma once
// The four texts of one row of the file list, in column order.

#include <string>

namespace vanterra {

struct EntryColumnTexts {
    std::u16string creationTime;
    std::u16string accessTime;
    std::u16string modificationTime;
    std::u16string attributes;
};

}  // namespace vanterra
