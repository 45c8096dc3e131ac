#pragma once
// Which ways of parsing a volume the recovery-mode page offers, decided by the first three
// letters of the volume's file-system name (leading blanks skipped, case ignored).

#include <string>
#include <string_view>

namespace vanterra {

enum class ScanMode : int { None = -1, Standard = 1, Advanced = 2, Deep = 3 };

struct OfferedModes {
    bool standard = true;
    bool advanced = true;
    bool deep = true;

    friend bool operator==(const OfferedModes&, const OfferedModes&) = default;
};

// The first three characters of the name after its leading blanks.
std::u16string_view FileSystemPrefix(std::u16string_view fileSystemName);

// "fat" and "exF" offer Standard and Advanced, "ext" Standard only, "HFS" Standard and Deep;
// every other name, an unknown or empty one included, offers all three.
OfferedModes ModesOffered(std::u16string_view fileSystemName);

// "Is Drive Formated..?" is asked only in Advanced mode on a "fat" volume.
bool OffersFormattedChoice(std::u16string_view fileSystemName, ScanMode mode);

}  // namespace vanterra
