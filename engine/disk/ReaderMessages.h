#pragma once
// The texts the image readers show the user. The first ones are the program's long-standing
// texts and keep their spelling to the blank.

#include <string_view>

#include "engine/base/MessageSink.h"

namespace vanterra::reader_messages {

inline constexpr std::u16string_view kInvalidHandle = u"invalid handle ...";
inline constexpr std::u16string_view kNotVhd = u"not a vhd file";
inline constexpr std::u16string_view kNotVdi = u"not a vdi file";
inline constexpr std::u16string_view kDescriptorTooLarge =
    u"file size greater than 50 kb .possibly not a descriptor file";
inline constexpr std::u16string_view kNotSplit =
    u"Possibly not a split file . Go back and try without checking the split check box";

inline constexpr std::u16string_view kCompressedVmdk = u"compressed vmdk file is not supported";
inline constexpr std::u16string_view kInvalidVmdkHeader = u"invalid vmdk header";
inline constexpr std::u16string_view kInvalidVhdHeader = u"invalid vhd header";
inline constexpr std::u16string_view kDifferencingVhd = u"differencing vhd is not supported";
inline constexpr std::u16string_view kInvalidVdiHeader = u"invalid vdi header";
inline constexpr std::u16string_view kDifferencingVdi = u"differencing or undo vdi is not supported";
// A header that claims more disk than its file, or its own block map, holds. The image still
// opens: a fixed disk ends with its file; the rest of a dynamic one reads as unreadable.
inline constexpr std::u16string_view kDiskLargerThanImage = u"disk size larger than the image holds";
// Followed by the type, the name or the number concerned.
inline constexpr std::u16string_view kExtentTypeNotSupported = u"extent type not supported : ";
inline constexpr std::u16string_view kUnsafeExtentName = u"unsafe extent file name : ";
inline constexpr std::u16string_view kExtentFileMissing = u"extent file missing : ";
inline constexpr std::u16string_view kSplitFileMissing = u"split file missing : ";
inline constexpr std::u16string_view kExtentLargerThanFile = u"extent larger than its file : ";

// Shows `text` when the reader was given somewhere to show it.
inline void Tell(MessageSink* sink, std::u16string_view text) {
    if (sink != nullptr) sink->ShowMessage(text);
}

}  // namespace vanterra::reader_messages
