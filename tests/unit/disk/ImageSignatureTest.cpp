// What a chosen file is read as: one small disk written by qemu-img as VMDK, VHD and VDI, the
// raw disk itself, a VMDK descriptor and text files named .vmdk, each chosen as the image page
// and engine-probe can choose it. The file's signature decides; the choice counts where the
// file cannot tell, and a file that is no disk image gets no reader.

#include "engine/disk/ImageSignature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/Utf16.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingSinks.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

constexpr std::uint64_t kKindsSectors = 16384;

DiskReaderChoice Chosen(ImageKind kind, bool split = false, bool descriptor = false,
                        const char16_t* extent = u"SPARSE") {
    return DiskReaderChoice{kImagePageId, kind, split, descriptor, extent};
}

const DiskReaderChoice kSparse = Chosen(ImageKind::Vmdk);
const DiskReaderChoice kFlat = Chosen(ImageKind::Vmdk, false, false, u"FLAT");
const DiskReaderChoice kDescriptor = Chosen(ImageKind::Vmdk, false, true);
const DiskReaderChoice kVhd = Chosen(ImageKind::Vhd);
const DiskReaderChoice kVdi = Chosen(ImageKind::Vdi);
// engine-probe without --kind.
const DiskReaderChoice kNoKind = Chosen(ImageKind::None);

TEST(ImageSignatureTest, TheFilesSignatureDecidesAndTheChoiceCountsWhereItCannotTell) {
    using Verdict = ImageReading::Verdict;
    struct Case {
        const char* family;
        const char* archive;
        const char* file;
        DiskReaderChoice chosen;
        Verdict verdict;
        ImageKind kind;             // what is read, for Verdict::Read
        const char16_t* extentType; // for a VMDK read
        bool descriptor;
        const char16_t* notice;     // empty: none
        std::uint64_t sectors;      // what the reader built from the reading then holds
    };
    const Case cases[] = {
        // Each kind as itself, and without a kind chosen: nothing to say.
        {"disk", "kinds", "kinds.vmdk", kSparse, Verdict::Read, ImageKind::Vmdk, u"SPARSE", false, u"", kKindsSectors},
        {"disk", "kinds", "kinds.vhd", kVhd, Verdict::Read, ImageKind::Vhd, nullptr, false, u"", kKindsSectors},
        {"disk", "kinds", "kinds.vdi", kVdi, Verdict::Read, ImageKind::Vdi, nullptr, false, u"", kKindsSectors},
        {"disk", "kinds", "kinds.vhd", kNoKind, Verdict::Read, ImageKind::Vhd, nullptr, false, u"", kKindsSectors},
        {"disk", "kinds", "kinds.vdi", kNoKind, Verdict::Read, ImageKind::Vdi, nullptr, false, u"", kKindsSectors},
        {"disk", "kinds", "kinds.raw", kFlat, Verdict::Read, ImageKind::Vmdk, u"FLAT", false, u"", kKindsSectors},
        {"disk", "kinds", "kinds.raw", kNoKind, Verdict::Read, ImageKind::Vmdk, u"FLAT", false, u"", kKindsSectors},
        // A VHD or VDI under the VMDK filter, a VDI under the VHD command, a sparse VMDK chosen
        // as a fixed disk: read as what they are, and said.
        {"disk", "kinds", "kinds.vhd", kSparse, Verdict::Read, ImageKind::Vhd, nullptr, false,
         u"The file is a VHD image, not a sparse VMDK as chosen: it is read as a VHD image.", kKindsSectors},
        {"disk", "kinds", "kinds.vdi", kSparse, Verdict::Read, ImageKind::Vdi, nullptr, false,
         u"The file is a VDI image, not a sparse VMDK as chosen: it is read as a VDI image.", kKindsSectors},
        {"disk", "kinds", "kinds.vdi", kVhd, Verdict::Read, ImageKind::Vdi, nullptr, false,
         u"The file is a VDI image, not a VHD image as chosen: it is read as a VDI image.", kKindsSectors},
        {"disk", "kinds", "kinds.vmdk", kFlat, Verdict::Read, ImageKind::Vmdk, u"SPARSE", false,
         u"The file is a sparse VMDK, not a flat VMDK extent as chosen: it is read as a sparse VMDK.", kKindsSectors},
        {"disk", "kinds", "kinds.vmdk", kDescriptor, Verdict::Read, ImageKind::Vmdk, u"SPARSE", false,
         u"The file is a sparse VMDK, not a VMDK descriptor as chosen: it is read as a sparse VMDK.", kKindsSectors},
        {"disk", "kinds", "kinds.raw", kSparse, Verdict::Read, ImageKind::Vmdk, u"FLAT", false,
         u"The file is a raw disk, not a sparse VMDK as chosen: it is read as a raw disk.", kKindsSectors},
        // A descriptor's text leads to its extents whatever was ticked.
        {"parts", "disk", "flat.vmdk", kSparse, Verdict::Read, ImageKind::Vmdk, u"SPARSE", true,
         u"The file is a VMDK descriptor, not a sparse VMDK as chosen: it is read as a VMDK descriptor.", 614403},
        {"parts", "disk", "flat.vmdk", kDescriptor, Verdict::Read, ImageKind::Vmdk, u"SPARSE", true, u"", 614403},
        // Text is no disk image, unless the user says the file is a flat disk; less than a
        // sector never is.
        {"disk", "kinds", "text.vmdk", kSparse, Verdict::NotAnImage, ImageKind::None, nullptr, false, kNotDiskImageText.data(), 0},
        {"disk", "kinds", "text.vmdk", kVhd, Verdict::NotAnImage, ImageKind::None, nullptr, false, kNotDiskImageText.data(), 0},
        {"disk", "kinds", "text.vmdk", kDescriptor, Verdict::NotAnImage, ImageKind::None, nullptr, false, kNotDiskImageText.data(), 0},
        {"disk", "kinds", "text.vmdk", kNoKind, Verdict::NotAnImage, ImageKind::None, nullptr, false, kNotDiskImageText.data(), 0},
        {"disk", "kinds", "text.vmdk", kFlat, Verdict::Read, ImageKind::Vmdk, u"FLAT", false, u"", 17408 / 512},
        {"disk", "kinds", "tiny.vmdk", kFlat, Verdict::NotAnImage, ImageKind::None, nullptr, false, kTooSmallForDiskText.data(), 0},
        {"disk", "kinds", "tiny.vmdk", kNoKind, Verdict::NotAnImage, ImageKind::None, nullptr, false, kTooSmallForDiskText.data(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " chosen as kind " + std::to_string(static_cast<int>(c.chosen.imageKind)) +
                     (c.chosen.isDescripter ? " descriptor " : " ") + Utf16ToUtf8(c.chosen.extentType));
        const std::u16string path = Utf8ToUtf16(test::FixturePath(c.family, c.archive, c.file));
        const ImageReading reading = DecideImageReading(c.chosen, path);
        EXPECT_EQ(reading.verdict, c.verdict);
        EXPECT_EQ(reading.notice, c.notice);
        if (c.verdict != Verdict::Read) continue;
        EXPECT_EQ(reading.choice.imageKind, c.kind);
        EXPECT_EQ(reading.choice.pageId, kImagePageId);
        if (c.kind == ImageKind::Vmdk) {
            EXPECT_EQ(reading.choice.extentType, c.extentType);
            EXPECT_EQ(reading.choice.isDescripter, c.descriptor);
        }
        // The reading opens and holds the disk.
        test::RecordingMessages messages;
        const auto reader = BuildDiskReader(reading.choice, &messages);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->Open(path));
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(reader->TotalSectors(), c.sectors);
    }
}

TEST(ImageSignatureTest, AnImageSavedUnderAnotherKindsNameIsReadAsWhatItIs) {
    test::TempFolder folder;
    for (const char* file : {"kinds.vhd", "kinds.vdi"}) {
        SCOPED_TRACE(file);
        const std::filesystem::path copy = folder.Path() / (std::string(file) + ".vmdk");
        std::filesystem::copy_file(test::FixturePath("disk", "kinds", file), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        const ImageReading reading = DecideImageReading(kSparse, copy.u16string());
        ASSERT_EQ(reading.verdict, ImageReading::Verdict::Read);
        EXPECT_FALSE(reading.notice.empty());
        test::RecordingMessages messages;
        const auto reader = BuildDiskReader(reading.choice, &messages);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(reader->Open(copy.u16string()));
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(reader->TotalSectors(), kKindsSectors);
    }
}

TEST(ImageSignatureTest, AFileThatCannotBeOpenedIsLeftToTheReader) {
    const ImageReading reading = DecideImageReading(kNoKind, u"no such image.vmdk");
    EXPECT_EQ(reading.verdict, ImageReading::Verdict::NotOpened);
    EXPECT_EQ(reading.choice.imageKind, ImageKind::Vmdk);
    EXPECT_TRUE(reading.notice.empty());
}

}  // namespace
}  // namespace vanterra
