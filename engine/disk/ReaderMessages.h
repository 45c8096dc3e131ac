#pragma once
// The texts the image readers show the user. The first ones are the program's long-standing
// texts and keep their spelling to the blank.

#include <cstdint>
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
// A header whose disk size is more than its own block table can map (a VDI or a dynamic VHD
// of 2^63 bytes with a table of a few blocks): no block past the table exists in the format,
// so the disk is read as the size the table maps.
inline constexpr std::u16string_view kDiskBeyondBlockTable =
    u"disk size larger than the image's block table can map : the disk is read up to the end of the table";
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

// The disk size a dynamic image can hold: `claimed`, cut to the `tableEntries` blocks of
// `blockSize` bytes its table has room for, with kDiskBeyondBlockTable told when it was cut.
inline std::uint64_t MappableDiskSize(std::uint64_t claimed, std::uint64_t blockSize, std::uint64_t tableEntries,
                                      MessageSink* sink) {
    // Both factors are below 2^32, so the product fits.
    const std::uint64_t reach = blockSize * tableEntries;
    if (claimed <= reach) return claimed;
    Tell(sink, kDiskBeyondBlockTable);
    return reach;
}

}  // namespace vanterra::reader_messages
