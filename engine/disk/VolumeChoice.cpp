/*
 * Converts between the texts a user sees or edits and the sector values kept in a VolumeInfo.
 * Unreadable numbers count as 0 instead of raising an error, so the limits are checked before the
 * arithmetic that needs them. ApplyCustomSettings and RestoreFromRow work against each other on
 * one record: the first stores an exact sector range, the second drops it so that the size text
 * counts again. FilterEntries and ImageShowsDamage only read the volumes they are given.
 */
#include "engine/disk/VolumeChoice.h"

#include <algorithm>
#include <limits>

#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/FileSystemRecognition.h"

namespace vanterra {
namespace {

constexpr std::int64_t kSectorsPerMegabyte = 2048;
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A text's leading number; a text without one, or with one too large for 64 bits, reads as 0.
std::int64_t ReadNumber(std::u16string_view text) {
    std::int64_t value = 0;
    return TryParseLeadingInteger(text, value) ? value : 0;
}

}  // namespace

std::uint64_t MegabyteTextToSectors(std::u16string_view text) {
    std::int64_t megabytes = 0;
    if (!TryParseLeadingInteger(text, megabytes) || megabytes <= 0) return 0;
    const auto value = static_cast<std::uint64_t>(megabytes);
    // Dividing the limit keeps the test itself from overflowing: the largest size accepted is 2^53
    // - 1 megabytes.
    if (value > std::numeric_limits<std::uint64_t>::max() / kSectorsPerMegabyte) return 0;
    return value * kSectorsPerMegabyte;
}

std::uint64_t EnteredDiskSizeSectors(std::u16string_view sizeText, std::u16string_view shownSizeText,
                                     std::uint64_t exactSectors) {
    // Comparing the texts keeps a tail that megabytes cannot express: 204801 exact sectors shown
    // as "100" stay 204801, while parsing "100" would give 204800. The empty test stops two empty
    // texts from counting as a match.
    if (!shownSizeText.empty() && sizeText == shownSizeText) return exactSectors;
    return MegabyteTextToSectors(sizeText);
}

std::int64_t EndSectorFromRow(std::u16string_view sizeText, std::u16string_view startText) {
    const std::int64_t megabytes = ReadNumber(sizeText);
    const std::int64_t start = ReadNumber(startText);
    if (megabytes <= 0 || megabytes > kMaxInt64 / kSectorsPerMegabyte) return 0;
    // The smallest 64-bit value has no predecessor, so start - 1 below would overflow.
    if (start == std::numeric_limits<std::int64_t>::min()) return 0;
    const std::int64_t sectors = megabytes * kSectorsPerMegabyte;
    // Only a positive start can push the sum past the maximum. Size "100" and start "63" give
    // 204800 + 62 = 204862, the last sector inside the volume.
    if (start > 0 && start - 1 > kMaxInt64 - sectors) return 0;
    return sectors + (start - 1);
}

std::vector<std::u16string_view> TreatFileSystemAsItems() {
    std::vector<std::u16string_view> items{kRawFileSystemName};
    for (const RecognitionRow& row : RecognitionRows())
        if (!row.treatAsItem.empty()) items.push_back(row.treatAsItem);
    // Sorts by UTF-16 code unit, so capitals come before small letters and "RAW" gets no fixed
    // place. Equal items would both stay.
    std::sort(items.begin(), items.end());
    return items;
}

// "RAW" is tested before the rows, and among the rows the first match wins. Rows without an item
// are skipped, so an empty selection matches nothing. The name returned is the row's treatAsName,
// which may differ from the item's own text.
std::optional<std::u16string> TreatFileSystemAs(std::u16string_view item) {
    if (EqualsIgnoreAsciiCase(item, kRawFileSystemName)) return std::u16string(kRawFileSystemName);
    for (const RecognitionRow& row : RecognitionRows())
        if (!row.treatAsItem.empty() && EqualsIgnoreAsciiCase(item, row.treatAsItem))
            return std::u16string(row.treatAsName);
    return std::nullopt;
}

// Both ends belong to the range: 2048 to 206847 is 204800 sectors, hence "100". A range under 2048
// sectors also reads "0", although it is not empty.
std::u16string CustomSizeText(std::int64_t startSector, std::int64_t endSector) {
    const auto start = static_cast<std::uint64_t>(startSector);
    const auto end = static_cast<std::uint64_t>(endSector);
    if (end <= start) return u"0";
    // end > start, so the count is at least 2 and cannot wrap.
    return FormatText(u"%llu", {(end - start + 1) / kSectorsPerMegabyte});
}

// Start, size text and exact length are written before the item is looked up, so an unknown item
// returns false with those three changed and the file system left as it was.
bool ApplyCustomSettings(VolumeInfo& record, const CustomSettings& settings) {
    const std::int64_t start = ReadNumber(settings.m_strStartSector);
    const std::int64_t end = ReadNumber(settings.m_strEndSector);
    record.m_nStartSector = start;
    record.m_strSize = CustomSizeText(start, end);
    // The range is exact; the megabytes of its text are rounded down.
    record.m_nTotalSectors = start >= 0 && end > start ? static_cast<std::uint64_t>(end - start) + 1 : 0;
    const std::optional<std::u16string> name = TreatFileSystemAs(settings.m_strTreatAs);
    if (!name) return false;
    record.m_strFileSystem = *name;
    return *name == kRawFileSystemName;
}

void RestoreFromRow(VolumeInfo& record, std::u16string_view volumeText, std::u16string_view fileSystemText,
                    std::u16string_view sizeText, std::u16string_view startText) {
    record.m_strVolumeNumber = std::u16string(volumeText);
    record.m_strFileSystem = std::u16string(fileSystemText);

    std::u16string size(sizeText);
    // The search resumes where the erased pair stood, because the following text has moved there.
    // "100   MB" becomes "100   ", and the trimming below leaves "100".
    for (std::size_t at = size.find(u"MB"); at != std::u16string::npos; at = size.find(u"MB", at)) size.erase(at, 2);
    std::size_t first = 0;
    while (first < size.size() && IsBlank(size[first])) ++first;
    std::size_t last = size.size();
    while (last > first && IsBlank(size[last - 1])) --last;
    record.m_strSize = size.substr(first, last - first);

    record.m_nStartSector = ReadNumber(startText);
    // The row shows no exact length: the size text speaks for the volume again.
    record.m_nTotalSectors = 0;
}

// Each record is compared with its neighbour in the list, kept or not, so starts of 63, 64 and 65
// keep both 64 and 65. The result depends on list order, as nothing is sorted here.
std::vector<std::size_t> FilterEntries(const std::vector<VolumeInfo>& volumes) {
    std::vector<std::size_t> kept;
    for (std::size_t i = 1; i < volumes.size(); ++i) {
        const std::int64_t previous = volumes[i - 1].m_nStartSector;
        // The first test keeps previous + 1 from overflowing.
        if (previous != kMaxInt64 && volumes[i].m_nStartSector == previous + 1) kept.push_back(i);
    }
    return kept;
}

// Text without a number counts as 0, so the down arrow turns it into "1" and the up arrow leaves
// it alone.
std::optional<std::u16string> StepSectorText(std::u16string_view text, int delta) {
    const std::int64_t number = ReadNumber(text);
    if (delta == -1 && number < kMaxInt64) return FormatText(u"%lld", {number + 1});
    if (delta == 1 && number > 0) return FormatText(u"%lld", {number - 1});
    return std::nullopt;
}

bool ImageShowsDamage(const readWriteInterface& reader, const std::vector<VolumeInfo>& volumes,
                      std::uint64_t diskSectors) {
    for (const VolumeInfo& volume : volumes) {
        if (volume.m_nStartSector < 0) return true;
        const auto start = static_cast<std::uint64_t>(volume.m_nStartSector);
        const auto size = static_cast<std::uint64_t>(VolumeSizeBytes(volume)) / 512;
        // Testing the start first keeps the subtraction from wrapping below zero. A volume that
        // ends exactly at the disk's end passes, and one of unknown size, counted as 0, is judged
        // by its start alone.
        if (start > diskSectors || size > diskSectors - start) return true;
    }
    // Asked last because the answer can be costly: a sparse VMDK reads every grain table its
    // directory names.
    return reader.Image() && reader.Image()->RefersPastEnd();
}

}  // namespace vanterra
