// The whole road through the engine on the hfsplus family's disk (tools/fixtures/make-hfsplus.sh):
// the VMDK through the reader the image page builds, the GPT, the parser the volume's file
// system name makes, Standard then Deep mode, and the save of both top-level folders written
// by the system's output folder, compared with hfs.expected (names, bytes and times from the
// source tree).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/fs/hfsplus/HFSP.h"
#include "engine/scan/SaveWalk.h"
#include "tests/support/FixtureVolume.h"
#include "tests/support/SavedTree.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kVolumeStart = 2048;

std::int64_t TopNamed(const EntriesView& view, std::u16string_view name) {
    for (const std::int64_t key : view.TopLevelKeys())
        if (view.Name(key) == name) return key;
    return kNoEntryKey;
}

TEST(HfsRoad, StandardMissesTheFreedFileDeepFindsItAndSavesAsExpected) {
    // The disk's HFS+ volume, with "GPT format" as the road ticks it.
    const test::FixtureVolume disk("hfsplus", "hfs", "hfs-disk.vmdk", kVolumeStart, true);
    ASSERT_TRUE(disk.reader) << "the fixture VMDK does not open";
    ASSERT_EQ(disk.volume.m_nStartSector, kVolumeStart) << "no volume at sector 2048";
    EXPECT_EQ(disk.volume.m_strFileSystem, u"HFS+");

    const auto standard = disk.Scan(ScanMode::Standard);
    ASSERT_TRUE(dynamic_cast<HFSP*>(standard.get()));
    EXPECT_EQ(TopNamed(*standard, u"old.txt"), kNoEntryKey);
    const auto deep = disk.Scan(ScanMode::Deep);
    const std::int64_t old = TopNamed(*deep, u"old.txt");
    ASSERT_NE(old, kNoEntryKey);
    EXPECT_EQ(deep->Size(old), 4);

    const test::TempFolder temp("hfs-road");
    const auto output = SystemOutputFolder();
    for (const char16_t* top : {u"deep", u"names"}) {
        const fs::path out = temp.Path() / "out" / fs::path(std::u16string(top));
        fs::create_directories(out);
        const std::int64_t key = TopNamed(*deep, top);
        ASSERT_NE(key, kNoEntryKey);
        const auto saved = SaveFolder(*deep, key, *output, out.u16string(), u"ROOT/" + std::u16string(top) + u"/");
        EXPECT_EQ(static_cast<std::int64_t>(saved.size()), CountFiles(*deep, key));
        for (const SavedFile& f : saved) EXPECT_FALSE(f.Incomplete()) << Utf16ToUtf8(f.source);
    }
    test::ExpectSavedRows(temp.Path() / "out", "hfsplus", "hfs.expected");
}

}  // namespace
}  // namespace vanterra
