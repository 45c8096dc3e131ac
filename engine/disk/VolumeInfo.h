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
    // `totalSectors`: the volume's exact length in 512-byte sectors, 0 when the finder does not
    // know it.
    VolumeInfo(std::u16string fileSystem, int volumeNumber, std::u16string_view sizeFormat,
               std::int64_t megabytes, std::int64_t startSector, std::uint64_t totalSectors = 0);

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
    // The exact length in 512-byte sectors where the finder knew it (a table row, a boot sector,
    // a custom range); 0: not known, the size text is all there is.
    std::uint64_t m_nTotalSectors = 0;

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

// The volume's size in bytes, as every parser takes it: the exact sector count x 512 when it is
// known, else the size text's leading number of megabytes (read as 64 bits, so sizes past
// 2 GiB hold); 0 when there is neither or the bytes do not fit in 64 bits.
std::int64_t VolumeSizeBytes(const VolumeInfo& volume);

}  // namespace vanterra
