// The rule that turns the image page's choices into a reader.

#include "engine/disk/BuildDiskReader.h"

#include <gtest/gtest.h>

#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/FileReadSeekVdi.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "engine/disk/FileReadSeekVmdkSplit.h"

namespace vanterra {
namespace {

// What the factory can produce, as the tests tell it apart. SplitNames and Descriptor are two
// modes of one class.
enum class Made { Nothing, Vhd, Vdi, Vmdk, SplitNames, Descriptor };

// Finds the concrete class by dynamic_cast. The split reader serves both multi-file cases, so
// DescriptorMode() has to tell them apart.
Made WhatWasMade(const readWriteInterface* reader) {
    if (reader == nullptr) return Made::Nothing;
    if (dynamic_cast<const FileReadSeekVHD*>(reader)) return Made::Vhd;
    if (dynamic_cast<const FileReadSeekVdi*>(reader)) return Made::Vdi;
    if (dynamic_cast<const FileReadSeekVmdk*>(reader)) return Made::Vmdk;
    const auto* split = dynamic_cast<const FileReadSeekVmdkSplit*>(reader);
    if (split == nullptr) return Made::Nothing;
    return split->DescriptorMode() ? Made::Descriptor : Made::SplitNames;
}

// Only the VMDK readers have a disk type. A null reader also gives an empty string, because
// dynamic_cast of a null pointer yields null.
std::u16string DiskTypeOf(const readWriteInterface* reader) {
    if (const auto* vmdk = dynamic_cast<const FileReadSeekVmdk*>(reader)) return vmdk->DiskType();
    if (const auto* split = dynamic_cast<const FileReadSeekVmdkSplit*>(reader)) return split->DiskType();
    return u"";
}

// Each row is one combination of choices and the reader that must come out of it.
TEST(BuildDiskReaderTest, TheChoicesDecideTheReader) {
    struct Case {
        const char* what;
        int pageId;
        ImageKind kind;
        bool vmdkSplit, isDescripter;
        const char16_t* extentType;
        Made made;
        const char16_t* diskType;
    };
    // Page 142 is the one that gets a reader here. The split and descriptor flags and the extent
    // type have no effect on VHD, and a descriptor leaves the disk type empty even when FLAT was
    // chosen.
    const Case cases[] = {
        {"another page", 141, ImageKind::Vmdk, false, false, u"SPARSE", Made::Nothing, u""},
        {"no kind", 142, ImageKind::None, false, false, u"SPARSE", Made::Nothing, u""},
        {"a kind out of range", 142, static_cast<ImageKind>(4), false, false, u"SPARSE", Made::Nothing, u""},
        {"vhd", 142, ImageKind::Vhd, true, true, u"FLAT", Made::Vhd, u""},
        {"vdi", 142, ImageKind::Vdi, false, false, u"", Made::Vdi, u""},
        {"single vmdk, sparse", 142, ImageKind::Vmdk, false, false, u"SPARSE", Made::Vmdk, u"SPARSE"},
        {"single vmdk, flat", 142, ImageKind::Vmdk, false, false, u"FLAT", Made::Vmdk, u"FLAT"},
        {"split names", 142, ImageKind::Vmdk, true, false, u"FLAT", Made::SplitNames, u"FLAT"},
        {"descriptor wins over split and type", 142, ImageKind::Vmdk, true, true, u"FLAT", Made::Descriptor, u""},
        {"descriptor alone", 142, ImageKind::Vmdk, false, true, u"SPARSE", Made::Descriptor, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled by position, so the order here must follow the order of the fields in
        // DiskReaderChoice.
        const DiskReaderChoice choice{c.pageId, c.kind, c.vmdkSplit, c.isDescripter, c.extentType};
        // No file is named or opened at this point; the factory only picks the class, which is why
        // the size below is still 0.
        const auto reader = BuildDiskReader(choice, nullptr);
        EXPECT_EQ(WhatWasMade(reader.get()), c.made);
        EXPECT_EQ(DiskTypeOf(reader.get()), c.diskType);
        // The rows that expect Nothing have no reader to ask.
        if (reader) {
            EXPECT_EQ(reader->TotalSectors(), 0u);  // not opened yet
        }
    }
}

}  // namespace
}  // namespace vanterra
