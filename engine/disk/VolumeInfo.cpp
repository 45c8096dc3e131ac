/*
 * Builds volume records and works out their size. A record can hold its size twice, as display
 * text and as an exact sector count, and VolumeSizeBytes prefers the count.
 */
#include "engine/disk/VolumeInfo.h"

#include <limits>
#include <utility>

#include "engine/base/NumberText.h"

namespace vanterra {

VolumeInfo::VolumeInfo(std::u16string fileSystem, int volumeNumber, std::u16string_view sizeFormat,
                       std::int64_t megabytes, std::int64_t startSector, std::uint64_t totalSectors)
    : m_strFileSystem(std::move(fileSystem)),
      m_strVolumeNumber(FormatText(u"%d", {volumeNumber})),
      m_strSize(SizeText(sizeFormat, megabytes)),
      m_nStartSector(startSector),
      m_nTotalSectors(totalSectors) {}

std::u16string VolumeInfo::SizeText(std::u16string_view sizeFormat, std::int64_t megabytes) {
    return FormatText(sizeFormat, {megabytes});
}

std::int64_t VolumeInfo::SizeInMegabytes() const { return ParseLeadingInteger(m_strSize); }

// With 204801 sectors and the text "100   MB" the result is 104858112 bytes; with a count of 0 the
// text gives 104857600.
std::int64_t VolumeSizeBytes(const VolumeInfo& volume) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kSectorSize = 512;
    constexpr std::int64_t kMegabyte = 1048576;
    // A count whose bytes would not fit in 64 signed bits is passed over, and the size text
    // decides instead.
    if (volume.m_nTotalSectors != 0 && volume.m_nTotalSectors <= static_cast<std::uint64_t>(kMax / kSectorSize))
        return static_cast<std::int64_t>(volume.m_nTotalSectors) * kSectorSize;
    std::int64_t megabytes = 0;
    if (!TryParseLeadingInteger(volume.m_strSize, megabytes) || megabytes <= 0 || megabytes > kMax / kMegabyte)
        return 0;
    return megabytes * kMegabyte;
}

}  // namespace vanterra
