#pragma once
// One volume found on the virtual disk, as the volume list shows it and every later stage
// carries it: texts exactly as the list shows them, and the start in 512-byte sectors.

#include <cstdint>
#include <string>
#include <string_view>

namespace vanterra {

class VolumeInfo {
public:
    // The size texts, blanks included, as the volume list has always shown them: primary MBR
    // entries, logical partitions and NTFS, FAT/exFAT/HFS+ volumes, and GPT volumes of a file
    // system we do not know (no unit).
    static constexpr std::u16string_view kSizeTextPrimary = u"%lld   MB";
    static constexpr std::u16string_view kSizeTextLogical = u"%d   MB";
    static constexpr std::u16string_view kSizeTextFound = u"%lld  MB";
    static constexpr std::u16string_view kSizeTextBare = u"%lld";

    VolumeInfo() = default;
    VolumeInfo(std::u16string fileSystem, int volumeNumber, std::u16string_view sizeFormat,
               std::int64_t megabytes, std::int64_t startSector);

    // The size text for `megabytes` in one of the formats above.
    static std::u16string SizeText(std::u16string_view sizeFormat, std::int64_t megabytes);

    // The leading number of the size text (0 when there is none): how every reader of the record
    // takes the volume's size.
    std::int64_t SizeInMegabytes() const;

    std::u16string m_strFileSystem;
    std::u16string m_strLabel;  // never filled
    std::u16string m_strVolumeNumber;
    std::u16string m_strSize;
    std::int64_t m_nStartSector = 0;

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

}  // namespace vanterra
