#pragma once
// A VMDK spread over several extent files, reached either through its text descriptor
// (descriptor mode) or through the numbered names of its extent files (split-name mode).
// Each extent file is read by a child FileReadSeekVmdk that this reader owns.

#include <memory>
#include <string>
#include <vector>

#include "engine/base/MessageSink.h"
#include "engine/disk/FileReadSeekVmdk.h"
#include "engine/disk/VmdkDescriptorInfo.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

class FileReadSeekVmdkSplit : public readWriteInterface {
public:
    explicit FileReadSeekVmdkSplit(MessageSink* messages = nullptr) : m_messages(messages) {}

    bool Open(const std::u16string& path) override;

    // "isDescripter": the path names the text descriptor.
    void SetDescriptorMode(bool on) { m_bDescriptorMode = on; }
    bool DescriptorMode() const { return m_bDescriptorMode; }
    // Split-name mode: the extent type chosen on the image page, handed to every child.
    // Descriptor mode: "FLAT" or "SPARCE" as the descriptor's text suggests, else empty.
    void SetDiskType(std::u16string type) { m_strDiskType = std::move(type); }
    const std::u16string& DiskType() const { return m_strDiskType; }

    // Descriptor mode: the descriptor's values and extent lines.
    const VmdkDescriptorInfo& DescriptorInfo() const { return m_descriptor; }
    // The extent files in disk order; null where a descriptor's file could not be opened.
    const std::vector<std::unique_ptr<FileReadSeekVmdk>>& Children() const { return m_children; }

private:
    bool OpenDescriptor(const std::u16string& path);
    bool OpenSplitNames(const std::u16string& path);
    // Makes the children's disks one disk; false when it would not fit 64-bit byte offsets.
    bool Finish(const std::vector<std::uint64_t>& sectors, std::uint64_t totalSectors, bool acceptsEnteredSize);

    MessageSink* m_messages;
    bool m_bDescriptorMode = false;
    std::u16string m_strDiskType;
    VmdkDescriptorInfo m_descriptor;
    std::vector<std::unique_ptr<FileReadSeekVmdk>> m_children;
};

}  // namespace vanterra
