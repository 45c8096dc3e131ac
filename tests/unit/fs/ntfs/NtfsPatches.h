#pragma once
// Patches of single fields in the MFT records of a real NTFS image, for the damaged shapes no
// tool makes: a parent reference turned back on a child, a size past the volume.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ByteView.h"
#include "engine/fs/ntfs/NtfsRecordView.h"
#include "tests/support/Fixture.h"
#include "tests/support/NtfsImageBuilder.h"

namespace vanterra::test {

// Decodes the record at `recordOffset`, lets `choose` name one field (offset in the record,
// value, width), and stores the value there. A field across a sector end would meet the
// update sequence: the test fails instead.
inline void PatchRecord(std::vector<std::uint8_t>& image, std::int64_t recordOffset,
                        const std::function<void(NtfsRecordView&, std::size_t& at, std::uint64_t& value, std::size_t& width)>& choose) {
    NtfsRecordView view;
    view.Decode(image.data() + recordOffset, recordOffset);
    std::size_t at = 0, width = 0;
    std::uint64_t value = 0;
    choose(view, at, value, width);
    ASSERT_GT(width, 0u);
    ASSERT_TRUE(at + width <= 510 || (at >= 512 && at + width <= 1022)) << "a patch must not touch a sector end";
    StoreLe(image.data() + recordOffset + at, value, width);
}

// The offset of the first $FILE_NAME value in the record (its parent reference comes first).
inline std::size_t FileNameValue(const NtfsRecordView& view) {
    for (const auto& a : view.Attributes())
        if (a.type == kAttrFileName) return a.valueOffset;
    return 0;
}

// The byte offset of a file's record in the "a" fixture's volume, by its path as fls lists it.
inline std::int64_t RecordOfPathInA(const std::vector<std::uint8_t>& image, const std::string& path) {
    const std::int64_t mft = static_cast<std::int64_t>(ByteView(image.data(), 512).Le64(0x30)) * 4096;
    for (const auto& f : FixtureRows("ntfs", "a.expected", "entry"))
        if (f.size() >= 6 && f[5] == path) return mft + std::stoll(f[0]) * 1024;
    ADD_FAILURE() << "no entry " << path << " in a.expected";
    return -1;
}

// The two damaged shapes of the conformance suite on the "a" volume: dir1 and dir1/sub each
// other's parent, and plain.bin's data claiming a terabyte on a 64 MiB volume.
inline void LoopInTheTreeOfA(std::vector<std::uint8_t>& image) {
    const std::int64_t sub = RecordOfPathInA(image, "dir1/sub");
    const std::int64_t mft = static_cast<std::int64_t>(ByteView(image.data(), 512).Le64(0x30)) * 4096;
    PatchRecord(image, RecordOfPathInA(image, "dir1"), [&](NtfsRecordView& v, std::size_t& at, std::uint64_t& value, std::size_t& width) {
        at = FileNameValue(v);
        value = static_cast<std::uint64_t>((sub - mft) / 1024);
        width = 6;
    });
}

inline void SizePastTheVolumeOfA(std::vector<std::uint8_t>& image) {
    PatchRecord(image, RecordOfPathInA(image, "plain.bin"), [&](NtfsRecordView& v, std::size_t& at, std::uint64_t& value, std::size_t& width) {
        const NtfsAttribute* data = v.UnnamedData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->nonResident);
        at = data->offset + 0x30;  // the real size
        value = std::uint64_t{1} << 40;
        width = 8;
    });
}

}  // namespace vanterra::test
