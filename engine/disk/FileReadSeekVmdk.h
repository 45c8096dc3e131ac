#pragma once
// One VMDK file: a hosted sparse extent when it starts with "KDMV", else a flat extent read
// sector for sector (a raw image, a -flat extent or a fixed VHD, whose footer is left out).

#include <memory>
#include <string>

#include "engine/base/ByteSource.h"
#include "engine/base/MessageSink.h"
#include "engine/disk/VmdkDescriptorInfo.h"
#include "engine/disk/VmdkSparseHeader.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

class FileReadSeekVmdk : public readWriteInterface {
public:
    explicit FileReadSeekVmdk(MessageSink* messages = nullptr) : m_messages(messages) {}

    // Fails without a message when the file cannot be opened.
    bool Open(const std::u16string& path) override;
    // Opens the image from bytes already at hand.
    bool OpenFrom(std::shared_ptr<const ByteSource> source);

    // "SPARSE" or "FLAT" as chosen on the image page; after Open, the type of the embedded
    // descriptor's last extent line when it has one. The file itself decides how it is read.
    void SetDiskType(std::u16string type) { m_strDiskType = std::move(type); }
    const std::u16string& DiskType() const { return m_strDiskType; }

    bool IsSparse() const { return m_header.hasMagic; }
    const VmdkSparseHeader& Header() const { return m_header; }
    // The embedded descriptor's values; empty for a flat file or one without a descriptor.
    const VmdkDescriptorInfo& DescriptorInfo() const { return m_descriptor; }

private:
    bool OpenSparse(const std::shared_ptr<const ByteSource>& source);
    void OpenFlat(const std::shared_ptr<const ByteSource>& source);

    MessageSink* m_messages;
    std::u16string m_strDiskType;
    VmdkDescriptorInfo m_descriptor;
    VmdkSparseHeader m_header;
};

}  // namespace vanterra
