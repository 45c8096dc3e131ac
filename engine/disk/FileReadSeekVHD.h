#pragma once
// A VHD image: a dynamic one through its block allocation table, a fixed one as a flat disk.

#include <memory>
#include <string>

#include "engine/base/ByteSource.h"
#include "engine/base/MessageSink.h"
#include "engine/disk/VhdDynamicHeader.h"
#include "engine/disk/VhdFooter.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

class FileReadSeekVHD : public readWriteInterface {
public:
    explicit FileReadSeekVHD(MessageSink* messages = nullptr) : m_messages(messages) {}

    // Refuses a name not ending in "vhd" (so ".vhdx" too) before opening anything.
    bool Open(const std::u16string& path) override;
    // Opens the image from bytes already at hand.
    bool OpenFrom(std::shared_ptr<const ByteSource> source);

    const VhdFooter& Footer() const { return m_footer; }
    // Decoded only for a dynamic disk.
    const VhdDynamicHeader& DynamicHeader() const { return m_dynamicHeader; }

private:
    bool OpenDynamic(const std::shared_ptr<const ByteSource>& source);

    MessageSink* m_messages;
    VhdFooter m_footer;
    VhdDynamicHeader m_dynamicHeader;
};

}  // namespace vanterra
