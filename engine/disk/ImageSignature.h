#pragma once
// What a chosen file is, by its own bytes, and the reader that follows from it. The image page
// and engine-probe ask this before any reader is built: a file's signature (a sparse VMDK
// header, a VMDK descriptor's text, a VHD footer, a VDI header) decides how it is read, and the
// page's choices count where the file cannot tell. A flat extent or a raw disk holds the disk's
// bytes and nothing else: it starts as a disk or a volume starts (a partition table or a boot
// sector with its 55 AA signature, an ext superblock, an HFS+ header), or, damaged there, it
// is read only when the user chose the flat reading (Fixed Disk, or the extent type FLAT).
// Anything else is no disk image.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/ByteSource.h"
#include "engine/disk/BuildDiskReader.h"

namespace vanterra {

enum class ImageSignature {
    None,            // none of the kinds below
    RawDisk,         // no image header, but the start of a disk or a volume
    VmdkSparse,      // "KDMV" at the start
    VmdkDescriptor,  // a small text file with a createType line
    Vhd,             // a "conectix" footer at the end, or its copy at the start
    Vdi,             // the VDI signature in its header
};

ImageSignature ReadImageSignature(const ByteSource& file);

inline constexpr std::u16string_view kNotDiskImageText =
    u"The file is not a disk image of the kinds the program reads: it holds no VMDK, VHD or VDI header. "
    u"A raw disk or a flat VMDK extent is read with Fixed Disk, or with the extent type FLAT.";
inline constexpr std::u16string_view kTooSmallForDiskText =
    u"The file is not a disk image: it is smaller than one sector (512 bytes).";

struct ImageReading {
    enum class Verdict {
        Read,        // build `choice`
        NotAnImage,  // nothing is read from the file: `notice` says why
        NotOpened,   // the file cannot be opened
    };
    Verdict verdict = Verdict::NotOpened;
    ImageSignature signature = ImageSignature::None;
    // The reader to build: the file's own kind where its signature tells, else the choice made.
    DiskReaderChoice choice;
    // Set when the choice made cannot apply to the file (it is then read as what it is), or
    // when it is no disk image.
    std::u16string notice;
};

// How the file is read given the choice made on the image page. A choice of no kind (the
// "None" image kind) counts as a VMDK with the page's other choices.
ImageReading DecideImageReading(const DiskReaderChoice& chosen, const ByteSource& file);
ImageReading DecideImageReading(const DiskReaderChoice& chosen, const std::u16string& path);

}  // namespace vanterra
