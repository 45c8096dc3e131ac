/*
 * Chooses the offered scan modes from a three-character prefix, so "FAT32" and " fat16" both
 * compare as "fat" and get the same answer.
 */
#include "engine/fs/ScanModeChoice.h"

#include "engine/base/Utf16.h"

namespace vanterra {

std::u16string_view FileSystemPrefix(std::u16string_view fileSystemName) {
    const std::size_t first = fileSystemName.find_first_not_of(u" \t\r\n");
    // An empty or all-blank name must leave here, because substr from npos would throw
    // std::out_of_range.
    if (first == std::u16string_view::npos) return {};
    return fileSystemName.substr(first, 3);
}

OfferedModes ModesOffered(std::u16string_view fileSystemName) {
    const std::u16string_view prefix = FileSystemPrefix(fileSystemName);
    if (EqualsIgnoreAsciiCase(prefix, u"fat") || EqualsIgnoreAsciiCase(prefix, u"exF")) return {true, true, false};
    if (EqualsIgnoreAsciiCase(prefix, u"ext")) return {true, false, false};
    if (EqualsIgnoreAsciiCase(prefix, u"HFS")) return {true, false, true};
    return {};
}

bool OffersFormattedChoice(std::u16string_view fileSystemName, ScanMode mode) {
    return mode == ScanMode::Advanced && EqualsIgnoreAsciiCase(FileSystemPrefix(fileSystemName), u"fat");
}

}  // namespace vanterra
