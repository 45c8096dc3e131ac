/*
 * Saves carved files into an in-memory folder and checks names, contents, byte counts and
 * outcomes, including failing reads, a stop and a full disk. CarveTypes plants one start signature
 * per extension in a patterned volume and carves it; a test may then change the engine's reader or
 * scan size before it calls SaveCarvedFiles with indices into the engine's list. The volume is
 * kept beside the engine, so saved bytes can be compared with their source. The last test leaves
 * the in-memory folder and writes through the system's own files.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/base/Utf16.h"
#include "engine/disk/MemoryDiskReader.h"
#include "engine/raw/CarvedFileSaver.h"
#include "engine/raw/myJpg.h"
#include "tests/support/FsFakes.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

constexpr std::int64_t MiB = 1048576;

// No end signature is set, so a file gets the approximate size, cut at the end of the scan. The
// first byte tells the types of one volume apart.
RawSignatureSetting StartOnly(std::u16string_view ext, std::uint8_t first, std::int64_t approximate) {
    RawSignatureSetting s;
    std::copy(ext.begin(), ext.end(), s.extension.begin());
    s.extensionLength = static_cast<std::uint8_t>(ext.size());
    s.startSignature = {first, 0x5B, 0x5C};
    s.startLength = 3;
    s.approximateSize = approximate;
    s.category[0] = u'X';
    return s;
}

// 512 * 7 is a multiple of 256, so i * 7 alone would repeat in every sector. Adding i / 512 makes
// neighbouring sectors differ, and data saved from the wrong sector shows up. The pattern repeats
// after 256 sectors, 128 KiB.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    return bytes;
}

struct Carved {
    myJpg engine;
    std::vector<std::uint8_t> volume;
};

// A volume of two MiB with one file of each given type, 4096 bytes apart from 4096 on.
std::unique_ptr<Carved> CarveTypes(const std::vector<std::u16string>& extensions, std::int64_t approximate,
                                   std::shared_ptr<const ByteSource> source = nullptr) {
    auto carved = std::make_unique<Carved>();
    carved->volume = Pattern(static_cast<std::size_t>(2 * MiB));
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // Type 0 starts with 0x60 at 4096, type 1 with 0x61 at 8192, so a planted start matches
        // one type only and the entries follow the order of the extensions. The pattern itself has
        // 0x5B as second byte in sector 84, for example (7 + 84 = 91); the loop below clears it
        // there and spares multiples of 4096, where the planted starts are.
        const auto first = static_cast<std::uint8_t>(0x60 + i);
        carved->engine.AddFileType(StartOnly(extensions[i], first, approximate));
        const std::size_t at = 4096 * (i + 1);
        carved->volume[at] = first;
        carved->volume[at + 1] = 0x5B;
        carved->volume[at + 2] = 0x5C;
    }
    // Nothing else in the volume may look like a start.
    for (std::size_t s = 0; s < carved->volume.size(); s += 512)
        if (carved->volume[s + 1] == 0x5B && s % 4096 != 0) carved->volume[s + 1] = 0;
    // Made after the planting, so that the scan sees the finished volume. No tree, progress or
    // stop job is attached, and the carve runs without them.
    carved->engine.m_pReader = std::make_unique<MemoryDiskReader>(
        source ? std::move(source) : std::make_shared<MemoryByteSource>(carved->volume));
    carved->engine.m_nBytesToScan = 2 * MiB;
    EXPECT_TRUE(carved->engine.CarveSignatures());
    return carved;
}

// The saver takes positions in the engine's list and gives them back as the key of each saved
// file.
std::vector<std::size_t> All(const myJpg& engine) {
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < engine.CarvedFiles().size(); ++i) all.push_back(i);
    return all;
}

// A name is the start offset, a dot and the extension. The backslash and the colon become
// underscores, so the backslash makes no subfolder; CON can stay as it is behind the number, and
// an empty extension drops the dot.
TEST(CarvedFileSaver, WritesEachFileUnderItsStartAndExtension) {
    auto carved = CarveTypes({u"jpg", u"..\\x", u"a:b", u"CON", u""}, 1000);
    ASSERT_EQ(carved->engine.CarvedFiles().size(), 5u);
    test::MemoryOutputFolder out;
    const std::vector<SavedFile> saved =
        SaveCarvedFiles(carved->engine, All(carved->engine), *carved->engine.m_pReader, out, u"o");
    std::vector<std::string> names;
    for (const SavedFile& f : saved) {
        names.push_back(Utf16ToUtf8(f.written));
        EXPECT_EQ(f.outcome, SavedFile::Outcome::Ok);
        EXPECT_EQ(f.bytes, 1000u);
        const auto start = static_cast<std::size_t>(carved->engine.CarvedFiles()[static_cast<std::size_t>(f.key)].start);
        EXPECT_EQ(out.files[f.written].bytes,
                  std::vector<std::uint8_t>(carved->volume.begin() + static_cast<std::ptrdiff_t>(start),
                                            carved->volume.begin() + static_cast<std::ptrdiff_t>(start + 1000)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"o/4096.jpg", "o/8192..._x", "o/12288.a_b", "o/16384.CON", "o/20480"}));
    EXPECT_EQ(CarvedBytes(carved->engine, All(carved->engine)), 5000u);

    // Saving again writes the same names.
    const std::vector<SavedFile> again =
        SaveCarvedFiles(carved->engine, {0}, *carved->engine.m_pReader, out, u"o");
    EXPECT_EQ(Utf16ToUtf8(again.at(0).written), "o/4096.jpg");
}

// The carve already cuts the approximate 10 MiB at the end of its 2 MiB scan. The saver cuts once
// more, by the scan size in force when it runs, which leaves MiB - 4096.
TEST(CarvedFileSaver, AFileNeverReachesPastTheScannedBytes) {
    auto carved = CarveTypes({u"jpg"}, 10 * MiB);
    ASSERT_EQ(carved->engine.CarvedFiles().size(), 1u);
    EXPECT_EQ(carved->engine.CarvedFiles()[0].size, 2 * MiB - 4096);
    carved->engine.m_nBytesToScan = MiB;  // as if the entry came from a longer scan
    test::MemoryOutputFolder out;
    const std::vector<SavedFile> saved = SaveCarvedFiles(carved->engine, {0}, *carved->engine.m_pReader, out, u"o");
    EXPECT_EQ(saved.at(0).bytes, static_cast<std::uint64_t>(MiB - 4096));
    EXPECT_EQ(out.files[saved.at(0).written].bytes.size(), static_cast<std::size_t>(MiB - 4096));
}

class FailingAfter final : public ByteSource {
public:
    FailingAfter(std::vector<std::uint8_t> bytes, std::uint64_t limit) : m_bytes(std::move(bytes)), m_limit(limit) {}
    std::uint64_t Size() const override { return m_bytes.size(); }
    // A read across the limit comes back short and one behind it returns 0. The loop checks only
    // the limit, which therefore must not exceed the number of bytes held.
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
        std::size_t done = 0;
        for (; done < count && offset + done < m_limit; ++done) static_cast<std::uint8_t*>(buffer)[done] = m_bytes[offset + done];
        return done;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_limit;
};

TEST(CarvedFileSaver, UnreadableBytesAreCountedZeros) {
    auto carved = CarveTypes({u"jpg"}, 10 * MiB);
    // Swapped in after the carve, so only the save meets the failure. The limit lies 100 bytes
    // into a sector, and that sector is lost as a whole: the zeros run from 1 MiB to 2 MiB, not
    // from MiB + 100.
    carved->engine.m_pReader =
        std::make_unique<MemoryDiskReader>(std::make_shared<FailingAfter>(carved->volume, MiB + 100));
    test::MemoryOutputFolder out;
    const std::vector<SavedFile> saved = SaveCarvedFiles(carved->engine, {0}, *carved->engine.m_pReader, out, u"o");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].outcome, SavedFile::Outcome::Ok);
    EXPECT_EQ(saved[0].zeroBytes, static_cast<std::uint64_t>(MiB));  // from the failing sector on
    EXPECT_TRUE(saved[0].Incomplete());
    const std::vector<std::uint8_t>& bytes = out.files[saved[0].written].bytes;
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(2 * MiB - 4096));
    // A file offset is the volume offset less 4096, so this is the last byte before the failing
    // sector, and the next check looks one sector behind the point of failure.
    EXPECT_EQ(bytes[MiB - 4096 - 1], carved->volume[MiB - 1]);
    EXPECT_EQ(bytes[MiB - 4096 + 512], 0);
}

// The callback is asked after a block is written and says no at its first call, since 1 < 1 is
// false. The first file, of 1.5 MiB, then holds one block of 1 MiB and counts as failed; the
// second gets no entry at all.
TEST(CarvedFileSaver, AStopLeavesTheFileUnfinishedAndEndsTheSave) {
    auto carved = CarveTypes({u"jpg", u"png"}, 1536 * 1024);
    ASSERT_EQ(carved->engine.CarvedFiles().size(), 2u);
    test::MemoryOutputFolder out;
    int blocks = 0;
    const std::vector<SavedFile> saved = SaveCarvedFiles(
        carved->engine, All(carved->engine), *carved->engine.m_pReader, out, u"o", [&](std::uint64_t) { return ++blocks < 1; });
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].outcome, SavedFile::Outcome::Failed);
    EXPECT_EQ(saved[0].bytes, static_cast<std::uint64_t>(MiB));
    IncompleteFiles report(10);
    report.Add(saved[0]);
    EXPECT_FALSE(report.Text(u'\\').empty());
}

// A disk that fills up ends the save at the file it could not take; a file that fails for
// another reason is reported and the save goes on.
TEST(CarvedFileSaver, AFullDiskEndsTheSaveAtOnce) {
    auto carved = CarveTypes({u"jpg", u"png", u"gif", u"mp3"}, 1000);
    ASSERT_EQ(carved->engine.CarvedFiles().size(), 4u);
    struct Case {
        const char* name;
        std::uint64_t room;
        std::set<std::u16string> failing;
        std::vector<SavedFile::Outcome> outcomes;
        bool diskFull;
    };
    using O = SavedFile::Outcome;
    // The files have 1000 bytes each, so with room for 1500 the second finds only 500 left. A file
    // in the failing set uses no room: in the fourth case the png still gets its 1000 bytes, and
    // the gif is the one that meets the full disk.
    const Case cases[] = {
        {"room for all", 4000, {}, {O::Ok, O::Ok, O::Ok, O::Ok}, false},
        {"full in the second file", 1500, {}, {O::Ok, O::Failed}, true},
        {"full at the first byte", 0, {}, {O::Failed}, true},
        {"full after a file that failed otherwise", 1500, {u"o/4096.jpg"}, {O::Failed, O::Ok, O::Failed}, true},
        {"files failing otherwise", UINT64_MAX, {u"o/4096.jpg", u"o/12288.gif"}, {O::Failed, O::Ok, O::Failed, O::Ok}, false},
    };
    for (const Case& c : cases) {
        test::MemoryOutputFolder out;
        out.room = c.room;
        out.failing = c.failing;
        const std::vector<SavedFile> saved =
            SaveCarvedFiles(carved->engine, All(carved->engine), *carved->engine.m_pReader, out, u"o");
        std::vector<SavedFile::Outcome> outcomes;
        for (const SavedFile& f : saved) outcomes.push_back(f.outcome);
        EXPECT_EQ(outcomes, c.outcomes) << c.name;
        ASSERT_FALSE(saved.empty()) << c.name;
        // Only the last entry may carry the mark, because the save ends with the file that met the
        // full disk.
        EXPECT_EQ(saved.back().diskFull, c.diskFull) << c.name;
        for (std::size_t i = 0; i + 1 < saved.size(); ++i) EXPECT_FALSE(saved[i].diskFull) << c.name;
        // A file that failed was still made in the folder and counts here, so equal numbers show
        // that no further one was begun.
        EXPECT_EQ(out.files.size(), saved.size()) << c.name << ": no file is made after the disk is full";
    }
}

// The system's own files tell a full disk from other failures: Linux's /dev/full refuses every
// write for want of room (under Wine too, which shows Linux's root as Z:).
TEST(CarvedFileSaver, TheSystemsFilesReportAFullDisk) {
#ifdef _WIN32
    const std::u16string devices = u"Z:\\dev";
#else
    const std::u16string devices = u"/dev";
#endif
    const std::unique_ptr<OutputFolder> folder = SystemOutputFolder();
    std::u16string made;
    std::unique_ptr<OutputFile> full = folder->MakeFile(devices, u"full", made);
    if (!full) GTEST_SKIP() << "no /dev/full";
    const std::uint8_t byte = 1;
    // The refusal has to show in Write itself, even for one byte; a write held back in a buffer
    // would fail only at Close.
    EXPECT_FALSE(full->Write(&byte, 1));
    EXPECT_TRUE(full->DiskFull());
    full->Close();

    test::TempFolder temp("carved-room");
    std::unique_ptr<OutputFile> room = folder->MakeFile(temp.Path().u16string(), u"ok", made);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->Write(&byte, 1));
    EXPECT_TRUE(room->Close());
    // Asked after a successful Close, so neither writing nor closing an ordinary file may set the
    // mark.
    EXPECT_FALSE(room->DiskFull());
}

}  // namespace
}  // namespace vanterra
