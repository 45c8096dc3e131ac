#pragma once
// What the image page shows about a chosen image file: the format version, the geometry and
// the disk size, read from a monolithic sparse VMDK's header and embedded descriptor, from a
// VHD footer or from a VDI header. Every value comes from the file and is checked before
// anything is allocated or read from it.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/ByteSource.h"

namespace vanterra {

struct ImageInfoTexts {
    std::u16string m_strVersion;
    std::u16string m_strSectors;    // sectors per track
    std::u16string m_strHeads;
    std::u16string m_strCylinders;
    // VMDK: the size edit's number of megabytes. VHD and VDI: the label beside it, "N MB".
    std::u16string m_strSize;
    // VMDK: the extents' sectors summed, which the megabyte text only rounds down; 0 otherwise.
    std::uint64_t m_nExactSectors = 0;
};

// The most descriptor text the page reads; a real embedded descriptor is a few KiB.
inline constexpr std::uint64_t kMaxDescriptorBytes = 1024 * 1024;

// The sparse header and embedded descriptor of a monolithic sparse VMDK. False, with `info`
// left as it was, when the file is no sparse extent or its descriptor range, size or text
// does not pass the checks.
bool ReadVmdkInfo(const ByteSource& file, ImageInfoTexts& info);
// The same on the file at `path`, opened read-only and shared.
bool ReadVmdkInfo(const std::u16string& path, ImageInfoTexts& info);

enum class ImageInfoResult {
    Read,        // `info` holds the values
    NotOpened,   // the file cannot be opened: nothing more is shown
    NotFound,    // no VHD footer in the file: nothing is shown
};

// The VHD footer the reader takes (ReadVhdFooter).
ImageInfoResult ReadVhdInfo(const ByteSource& file, ImageInfoTexts& info);
ImageInfoResult ReadVhdInfo(const std::u16string& path, ImageInfoTexts& info);

// The VDI header at the file's start.
ImageInfoResult ReadVdiInfo(const ByteSource& file, ImageInfoTexts& info);
ImageInfoResult ReadVdiInfo(const std::u16string& path, ImageInfoTexts& info);

}  // namespace vanterra
