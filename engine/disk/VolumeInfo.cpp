#include "engine/disk/VolumeInfo.h"

#include <utility>

#include "engine/base/NumberText.h"

namespace vanterra {

VolumeInfo::VolumeInfo(std::u16string fileSystem, int volumeNumber, std::u16string_view sizeFormat,
                       std::int64_t megabytes, std::int64_t startSector)
    : m_strFileSystem(std::move(fileSystem)),
      m_strVolumeNumber(FormatText(u"%d", {volumeNumber})),
      m_strSize(SizeText(sizeFormat, megabytes)),
      m_nStartSector(startSector) {}

std::u16string VolumeInfo::SizeText(std::u16string_view sizeFormat, std::int64_t megabytes) {
    return FormatText(sizeFormat, {megabytes});
}

std::int64_t VolumeInfo::SizeInMegabytes() const { return ParseLeadingInteger(m_strSize); }

}  // namespace vanterra
