#include "engine/disk/ImageInfo.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/base/ByteView.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/disk/VdiHeader.h"
#include "engine/disk/VhdFooter.h"
#include "engine/disk/VmdkDescriptorInfo.h"
#include "engine/disk/VmdkSparseHeader.h"

namespace vanterra {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kMegabyte = 1048576;
// Sector counts whose byte count still fits a signed 64-bit offset.
constexpr std::uint64_t kMaxSectors = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / kSector;

// The page has always shown the version as everything between "version=" and "CID=", so an
// encoding line written between them is shown with it.
std::u16string VersionText(std::string_view text) {
    constexpr std::string_view kVersion = "version=";
    const std::size_t version = text.find(kVersion);
    const std::size_t cid = text.find("CID=");
    if (version == std::string_view::npos || cid == std::string_view::npos) return {};
    const std::size_t begin = version + kVersion.size();
    if (cid <= begin) return {};
    return Utf8ToUtf16(text.substr(begin, cid - begin));
}

bool TakeDescriptor(std::string_view text, ImageInfoTexts& info) {
    // Without a createType value this is no descriptor the page knows.
    constexpr std::string_view kCreateType = "createType=\"";
    const std::size_t createType = text.find(kCreateType);
    if (createType == std::string_view::npos || createType == 0 || createType + kCreateType.size() >= text.size())
        return false;

    const VmdkDescriptorInfo descriptor = ParseVmdkDescriptor(text);
    std::uint64_t sectors = 0;
    for (const VmdkExtentEntry& extent : descriptor.m_extents) {
        // The counts are untrusted: their sum saturates rather than wraps.
        sectors = extent.m_nSectors > std::numeric_limits<std::uint64_t>::max() - sectors
                      ? std::numeric_limits<std::uint64_t>::max()
                      : sectors + extent.m_nSectors;
    }

    info.m_strVersion = VersionText(text);
    info.m_strSectors = descriptor.m_strSectors;
    info.m_strHeads = descriptor.m_strHeads;
    info.m_strCylinders = descriptor.m_strCylinders;
    info.m_strSize = FormatText(u"%llu", {sectors / (kMegabyte / kSector)});
    info.m_nExactSectors = sectors;
    return true;
}

// The file's signature chose the format, so its name is not looked at.
template <typename Reading>
ImageInfoResult ReadFile(const std::u16string& path, ImageInfoTexts& info, Reading reading) {
    const std::unique_ptr<ByteSource> file = OpenReadOnlyFile(path);
    if (!file) return ImageInfoResult::NotOpened;
    return reading(*file, info);
}

}  // namespace

bool ReadVmdkInfo(const ByteSource& file, ImageInfoTexts& info) {
    std::uint8_t header[kSector];
    if (file.ReadAt(0, header, sizeof header) != sizeof header) return false;
    const VmdkSparseHeader h = DecodeVmdkSparseHeader(ByteView(header, sizeof header));
    if (!h.hasMagic) return false;

    // The header's values are untrusted: the descriptor must lie inside the disk and inside
    // the file, and must be of a size worth reading, before a byte is allocated for it.
    if (h.capacity > kMaxSectors || h.descriptorOffset == 0 || h.descriptorSize == 0 ||
        h.descriptorOffset >= h.capacity || h.descriptorSize >= h.capacity)
        return false;
    const std::uint64_t begin = h.descriptorOffset * kSector;
    const std::uint64_t length = h.descriptorSize * kSector;
    const std::uint64_t fileSize = file.Size();
    if (length > kMaxDescriptorBytes || begin > fileSize || length > fileSize - begin) return false;

    std::string text(static_cast<std::size_t>(length), '\0');
    if (file.ReadAt(begin, text.data(), text.size()) != text.size()) return false;
    // The text ends at its first zero byte, or with the buffer when it has none.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return TakeDescriptor(text, info);
}

bool ReadVmdkInfo(const std::u16string& path, ImageInfoTexts& info) {
    const std::unique_ptr<ByteSource> file = OpenReadOnlyFile(path);
    return file && ReadVmdkInfo(*file, info);
}

namespace {

// A VHD footer and a VDI header show the same fields, in the same texts.
ImageInfoResult ShowGeometry(ImageInfoTexts& info, std::uint64_t version, std::uint64_t sectors, std::uint64_t heads,
                             std::uint64_t cylinders, std::uint64_t bytes) {
    info.m_strVersion = FormatText(u"%ld", {version});
    info.m_strSectors = FormatText(u"%d", {sectors});
    info.m_strHeads = FormatText(u"%d", {heads});
    info.m_strCylinders = FormatText(u"%d", {cylinders});
    info.m_strSize = FormatText(u"%ld MB", {bytes / kMegabyte});
    info.m_nExactSectors = 0;
    return ImageInfoResult::Read;
}

}  // namespace

ImageInfoResult ReadVhdInfo(const ByteSource& file, ImageInfoTexts& info) {
    const VhdFooter footer = ReadVhdFooter(file);
    if (!footer.hasCookie) return ImageInfoResult::NotFound;

    return ShowGeometry(info, footer.formatVersion, footer.sectorsPerTrack, footer.heads, footer.cylinders,
                        footer.originalSize);
}

ImageInfoResult ReadVhdInfo(const std::u16string& path, ImageInfoTexts& info) {
    return ReadFile(path, info,
                         [](const ByteSource& file, ImageInfoTexts& out) { return ReadVhdInfo(file, out); });
}

ImageInfoResult ReadVdiInfo(const ByteSource& file, ImageInfoTexts& info) {
    std::uint8_t bytes[472] = {};
    const std::size_t got = file.ReadAt(0, bytes, sizeof bytes);
    const VdiHeader header = DecodeVdiHeader(ByteView(bytes, got));

    return ShowGeometry(info, header.version, header.sectors, header.heads, header.cylinders, header.diskSize);
}

ImageInfoResult ReadVdiInfo(const std::u16string& path, ImageInfoTexts& info) {
    return ReadFile(path, info,
                         [](const ByteSource& file, ImageInfoTexts& out) { return ReadVdiInfo(file, out); });
}

}  // namespace vanterra
