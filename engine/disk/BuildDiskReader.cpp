/*
 * Turns the recorded image kind into a new reader and gives the caller ownership of it, still
 * unopened. For VMDK, further choices pick one of two reader classes, and its mode or disk type is
 * set before it is returned.
 */
#include "engine/disk/BuildDiskReader.h"

#include "engine/disk/FileReadSeekVHD.h"
#include "engine/disk/FileReadSeekVdi.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "engine/disk/FileReadSeekVmdkSplit.h"

namespace vanterra {

std::unique_ptr<readWriteInterface> BuildDiskReader(const DiskReaderChoice& choice, MessageSink* messages) {
    if (choice.pageId != kImagePageId) return nullptr;
    switch (choice.imageKind) {
        case ImageKind::Vhd:
            return std::make_unique<FileReadSeekVHD>(messages);
        case ImageKind::Vdi:
            return std::make_unique<FileReadSeekVdi>(messages);
        case ImageKind::Vmdk:
            // Tested before vmdkSplit because both use the same class: here the reader is put in
            // descriptor mode and extentType is not passed on.
            if (choice.isDescripter) {
                auto reader = std::make_unique<FileReadSeekVmdkSplit>(messages);
                reader->SetDescriptorMode(true);
                return reader;
            }
            if (choice.vmdkSplit) {
                auto reader = std::make_unique<FileReadSeekVmdkSplit>(messages);
                reader->SetDiskType(choice.extentType);
                return reader;
            }
            {
                auto reader = std::make_unique<FileReadSeekVmdk>(messages);
                reader->SetDiskType(choice.extentType);
                return reader;
            }
        case ImageKind::None:
            break;
    }
    return nullptr;
}

}  // namespace vanterra
