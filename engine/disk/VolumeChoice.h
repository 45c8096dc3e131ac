#pragma once
// The volume-list and partition-search pages' arithmetic on the texts they show: sizes in
// megabytes and sector numbers, read back with the one checked number parser, so no text a
// user types or pastes can overflow.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/disk/VolumeInfo.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

// The disk size the user entered on the image page, in sectors: the megabytes of `text`
// times 2048. 0 (no size) for an empty text, a negative number, or one whose sectors do not
// fit in 64 bits.
std::uint64_t MegabyteTextToSectors(std::u16string_view text);

// The application's entered disk size: the exact sectors the image page read when the size
// text is still the one it showed (so a disk that is not a whole number of megabytes keeps
// its tail), else the user's megabytes.
std::uint64_t EnteredDiskSizeSectors(std::u16string_view sizeText, std::u16string_view shownSizeText,
                                     std::uint64_t exactSectors);

// The end sector the page shows for a selected row: size × 2048 + start − 1 from the row's
// "Volume Size" and "Start Sector" texts, or 0 when the size is not positive or the end does
// not fit.
std::int64_t EndSectorFromRow(std::u16string_view sizeText, std::u16string_view startText);

inline constexpr std::u16string_view kRawFileSystemName = u"RAW";

// The "Treat file system as:" items, as the sorted list shows them: each recognition row's
// item, and "RAW".
std::vector<std::u16string_view> TreatFileSystemAsItems();

// The file-system name an item gives the record (case ignored): its recognition row's name for
// a custom volume, "RAW" for "RAW"; nothing for any other text.
std::optional<std::u16string> TreatFileSystemAs(std::u16string_view item);

// The size text of a custom range: whole megabytes of start..end, or "0" when the end is not
// above the start.
std::u16string CustomSizeText(std::int64_t startSector, std::int64_t endSector);

struct CustomSettings {
    std::u16string m_strStartSector;  // the start edit's text
    std::u16string m_strEndSector;    // the end edit's text
    std::u16string m_strTreatAs;      // the selected "Treat file system as:" item; empty when none
};

// Applies the custom settings of the volume-list page's Next to the record: start, size text
// and exact length from the start and end edits (no length when the end is not above the
// start). True when the volume is to be treated as "RAW" (its name is then "RAW").
bool ApplyCustomSettings(VolumeInfo& record, const CustomSettings& settings);

// Puts back into the record what its row shows, undoing an earlier custom Next: the size text
// loses every "MB" and its outer blanks, and the exact length, which no row shows, is dropped.
void RestoreFromRow(VolumeInfo& record, std::u16string_view volumeText, std::u16string_view fileSystemText,
                    std::u16string_view sizeText, std::u16string_view startText);

// Filter Entries: the indices of the records kept, in list order. A record is kept when it
// starts exactly one sector after the record before it, so of volumes found at 63, 64 and
// 2048 only the one at 64 stays. The first record is never kept.
std::vector<std::size_t> FilterEntries(const std::vector<VolumeInfo>& volumes);

// Told once per image when the volume list meets damage.
inline constexpr std::u16string_view kDamagedImageText =
    u"This image refers to data past its end, or parts of it cannot be read: the file may be cut short or "
    u"damaged. Volumes that lie there may be missing from the list, and files read from there will hold zeros.";

// Whether what the volume list read of the image shows damage: the image's own tables point
// past the end of its files, or one of `volumes` (as the partition table gave them) reaches
// past the disk's `diskSectors`.
bool ImageShowsDamage(const readWriteInterface& reader, const std::vector<VolumeInfo>& volumes,
                      std::uint64_t diskSectors);

// An up-down click on a sector edit: the down arrow (`delta` −1) adds one, the up arrow (+1)
// takes one away while the number is above 0. Nothing when the text stays as it is.
std::optional<std::u16string> StepSectorText(std::u16string_view text, int delta);

}  // namespace vanterra
