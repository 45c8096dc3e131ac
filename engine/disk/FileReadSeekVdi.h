#pragma once
// A VDI image (normal or fixed), read through its block map.

#include <memory>
#include <string>

#include "engine/base/ByteSource.h"
#include "engine/base/MessageSink.h"
#include "engine/disk/VdiHeader.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

class FileReadSeekVdi : public readWriteInterface {
public:
    explicit FileReadSeekVdi(MessageSink* messages = nullptr) : m_messages(messages) {}

    bool Open(const std::u16string& path) override;
    // Opens the image from bytes already at hand.
    bool OpenFrom(std::shared_ptr<const ByteSource> source);

    const VdiHeader& Header() const { return m_header; }

private:
    MessageSink* m_messages;
    VdiHeader m_header;
};

}  // namespace vanterra
