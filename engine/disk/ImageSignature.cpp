/*
 * Tells from a file's bytes which kind of disk image it is and settles how to read it when the
 * user's choice says otherwise. DecideImageReading has ReadImageSignature test the signatures in a
 * fixed order, then rewrites a copy of the choice to suit the one found. A choice that could not
 * apply yields a notice, worded by FoundText and ChosenText, and the file is still read as what it
 * is. The path overload only opens the file and hands it on; no state is kept between calls.
 */
#include "engine/disk/ImageSignature.h"

#include <memory>
#include <string>

#include "engine/base/ByteView.h"
#include "engine/base/Utf16.h"
#include "engine/disk/VdiHeader.h"
#include "engine/disk/VhdFooter.h"
#include "engine/disk/VmdkSparseHeader.h"

namespace vanterra {
namespace {

// The descriptor reader takes no larger file.
constexpr std::uint64_t kDescriptorLimit = 51200;

bool IsDescriptorText(const ByteSource& file) {
    if (file.Size() >= kDescriptorLimit) return false;
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    // A short read leaves only the bytes that arrived. Cutting at the first zero byte then keeps
    // binary data behind it from passing as descriptor text.
    text.resize(file.ReadAt(0, text.data(), text.size()));
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    // The one line every reader of a descriptor needs.
    return text.find("createType=\"") != std::string::npos;
}

// What the first sectors of a disk or of a volume hold.
bool StartsAsDiskOrVolume(ByteView head, const ByteSource& file) {
    if (head.Has(510, 2) && head.U8(510) == 0x55 && head.U8(511) == 0xAA) return true;
    std::uint8_t superblock[64] = {};
    // Byte 1024 is where both an ext superblock and an HFS+ volume header start, so one read
    // serves both tests. The view spans only the bytes read.
    const ByteView view(superblock, file.ReadAt(1024, superblock, sizeof superblock));
    constexpr std::uint16_t kExtMagic = 0xEF53;  // at byte 56 of the superblock
    return (view.Has(56, 2) && view.Le16(56) == kExtMagic) || view.Matches(0, "H+") || view.Matches(0, "HX");
}

// The descriptor flag outranks the extent type. A kind of None fails here, so the caller turns it
// into Vmdk first.
bool IsFlatChoice(const DiskReaderChoice& choice) {
    return choice.imageKind == ImageKind::Vmdk && !choice.isDescripter && EqualsIgnoreAsciiCase(choice.extentType, u"FLAT");
}

std::u16string_view FoundText(ImageSignature signature) {
    switch (signature) {
        case ImageSignature::VmdkSparse: return u"a sparse VMDK";
        case ImageSignature::VmdkDescriptor: return u"a VMDK descriptor";
        case ImageSignature::Vhd: return u"a VHD image";
        case ImageSignature::Vdi: return u"a VDI image";
        case ImageSignature::RawDisk: return u"a raw disk";
        case ImageSignature::None: break;
    }
    return u"no disk image";
}

// Tested in order of precedence: VHD and VDI ignore the VMDK options, and a descriptor ignores
// extent type and split.
std::u16string_view ChosenText(const DiskReaderChoice& choice) {
    if (choice.imageKind == ImageKind::Vhd) return u"a VHD image";
    if (choice.imageKind == ImageKind::Vdi) return u"a VDI image";
    if (choice.isDescripter) return u"a VMDK descriptor";
    if (IsFlatChoice(choice)) return choice.vmdkSplit ? u"a split flat VMDK" : u"a flat VMDK extent";
    return choice.vmdkSplit ? u"a split sparse VMDK" : u"a sparse VMDK";
}

}  // namespace

ImageSignature ReadImageSignature(const ByteSource& file) {
    std::uint8_t head[512] = {};
    const ByteView view(head, file.ReadAt(0, head, sizeof head));
    if (DecodeVmdkSparseHeader(view).hasMagic) return ImageSignature::VmdkSparse;
    if (view.Has(64, 4) && view.Le32(64) == VdiHeader::kSignature) return ImageSignature::Vdi;
    if (ReadVhdFooter(file).hasCookie) return ImageSignature::Vhd;
    if (IsDescriptorText(file)) return ImageSignature::VmdkDescriptor;
    // Tested last because a fixed VHD also starts with its disk's own boot sector: 55 AA there
    // would otherwise hide the footer.
    if (StartsAsDiskOrVolume(view, file)) return ImageSignature::RawDisk;
    return ImageSignature::None;
}

ImageReading DecideImageReading(const DiskReaderChoice& chosen, const ByteSource& file) {
    ImageReading reading;
    reading.verdict = ImageReading::Verdict::Read;
    reading.choice = chosen;
    // No kind chosen: only the VMDK options actually chosen can be at odds with the file.
    const bool anyKind = chosen.imageKind == ImageKind::None;
    if (anyKind) reading.choice.imageKind = ImageKind::Vmdk;
    // Copied before the switch overwrites reading.choice through a reference; the tests and the
    // notice need the choice as made.
    const DiskReaderChoice asChosen = reading.choice;
    const bool vmdk = asChosen.imageKind == ImageKind::Vmdk;
    const bool flat = IsFlatChoice(asChosen);
    // An extent type of SPARSE does not count as an option here.
    const bool noVmdkOption = !asChosen.isDescripter && !asChosen.vmdkSplit && !flat;
    reading.signature = ReadImageSignature(file);

    DiskReaderChoice& choice = reading.choice;
    bool applies = false;
    switch (reading.signature) {
        case ImageSignature::VmdkSparse:
            // A split series of sparse extents keeps its split reading.
            applies = vmdk && !asChosen.isDescripter && !flat;
            // A split FLAT choice stays split but becomes SPARSE, and the notice says "not a split
            // flat VMDK as chosen".
            choice.vmdkSplit = vmdk && asChosen.vmdkSplit && !asChosen.isDescripter;
            choice.imageKind = ImageKind::Vmdk;
            choice.isDescripter = false;
            choice.extentType = u"SPARSE";
            break;
        case ImageSignature::VmdkDescriptor:
            applies = vmdk && (asChosen.isDescripter || (anyKind && noVmdkOption));
            choice.imageKind = ImageKind::Vmdk;
            choice.isDescripter = true;
            choice.vmdkSplit = false;
            break;
        case ImageSignature::Vhd:
            // A fixed VHD is its disk's bytes and a footer: the flat reading takes it as it is.
            if (flat && !asChosen.vmdkSplit && ReadVhdFooter(file).diskType == VhdFooter::kFixed) return reading;
            applies = chosen.imageKind == ImageKind::Vhd || (anyKind && noVmdkOption);
            choice.imageKind = ImageKind::Vhd;
            break;
        case ImageSignature::Vdi:
            applies = chosen.imageKind == ImageKind::Vdi || (anyKind && noVmdkOption);
            choice.imageKind = ImageKind::Vdi;
            break;
        // An explicit VMDK choice without FLAT gets a notice here, while no kind and no options is
        // read silently.
        case ImageSignature::RawDisk:
            // Read sector for sector, as a flat extent or a fixed disk would be.
            applies = flat || (anyKind && noVmdkOption);
            choice.imageKind = ImageKind::Vmdk;
            choice.isDescripter = false;
            choice.extentType = u"FLAT";
            break;
        case ImageSignature::None:
            // Comes before the flat test, so even a FLAT choice is refused for a file of 511
            // bytes.
            if (file.Size() < 512) {
                reading.verdict = ImageReading::Verdict::NotAnImage;
                reading.notice = kTooSmallForDiskText;
            } else if (!flat) {
                // Only a choice of FLAT says that bytes without any header are a disk.
                reading.verdict = ImageReading::Verdict::NotAnImage;
                reading.notice = kNotDiskImageText;
            }
            // Leaves before the notice below; with FLAT chosen the verdict stays Read and the
            // choice stands.
            return reading;
    }
    if (!applies) {
        const std::u16string_view found = FoundText(reading.signature);
        reading.notice = std::u16string(u"The file is ") + std::u16string(found) + u", not " +
                         std::u16string(ChosenText(asChosen)) + u" as chosen: it is read as " + std::u16string(found) +
                         u".";
    }
    return reading;
}

ImageReading DecideImageReading(const DiskReaderChoice& chosen, const std::u16string& path) {
    const std::unique_ptr<ByteSource> file = OpenReadOnlyFile(path);
    if (!file) {
        // The verdict keeps its default, NotOpened, and the notice stays empty.
        ImageReading reading;
        reading.choice = chosen;
        if (reading.choice.imageKind == ImageKind::None) reading.choice.imageKind = ImageKind::Vmdk;
        return reading;
    }
    return DecideImageReading(chosen, *file);
}

}  // namespace vanterra
