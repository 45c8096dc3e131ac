/*
 * Exercises the engine's contact with the real file system: reading a file at given offsets,
 * making folders and files with set times, refusing unsuitable names, and showing local time. The
 * Files tests work in a temporary folder owned by the fixture, write there with the standard
 * library or SystemOutputFolder, and check the outcome by the other route where they can. The
 * LocalTime test touches no files and depends on the TZ variable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/base/ByteSource.h"
#include "engine/base/LocalTime.h"
#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
protected:
    std::u16string Dir() const { return m_dir.u16string(); }

    const test::TempFolder m_temp{"files"};
    // Refers into m_temp, so it has to stay declared after it; members are built in order of
    // declaration.
    const fs::path& m_dir = m_temp.Path();
};

TEST_F(Files, ReadsAtAnyOffsetFromAReadOnlyFileThatAnotherHandleWrites) {
    const fs::path path = m_dir / "ro.bin";
    {
        std::ofstream out(path, std::ios::binary);
        // The pattern repeats after 256 bytes, so a read that is off by less than that gives wrong
        // bytes.
        for (int i = 0; i < 3000; ++i) out.put(static_cast<char>(i * 7));
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    auto source = OpenReadOnlyFile(path.u16string());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Size(), 3000u);
    unsigned char buffer[600];
    // 3000 - 2511 leaves 489 bytes; a short count, not an error, marks the end.
    ASSERT_EQ(source->ReadAt(2511, buffer, 600), 489u);  // short at the end
    for (int i = 0; i < 489; ++i) ASSERT_EQ(buffer[i], static_cast<unsigned char>((2511 + i) * 7)) << i;
    EXPECT_EQ(source->ReadAt(3000, buffer, 1), 0u);
    // An offset cut to 32 bits would become 0 here and read one byte.
    EXPECT_EQ(source->ReadAt(1ull << 40, buffer, 1), 0u);

    // Another program writing the image does not stop us reading it.
    fs::permissions(path, fs::perms::owner_all);
    // Opening for both reading and writing keeps the contents; writing alone would empty the file.
    std::fstream writer(path, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(writer.is_open());
    writer.seekp(10);
    writer.put('X');
    // Hands the byte to the system so another handle can see it. The writer stays open while the
    // second source is opened, which is the point of the check.
    writer.flush();
    auto second = OpenReadOnlyFile(path.u16string());
    ASSERT_TRUE(second);
    ASSERT_EQ(second->ReadAt(10, buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'X');
}

TEST_F(Files, AMissingFileSaysWhy) {
    std::u16string error;
    EXPECT_FALSE(OpenReadOnlyFile(JoinPath(Dir(), u"missing.vmdk"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenReadOnlyFile(Dir(), &error));  // a folder is not an image
}

TEST_F(Files, WritesFoldersAndFilesWithTheirTimes) {
    auto out = SystemOutputFolder();
    std::u16string folder;
    ASSERT_TRUE(out->MakeFolder(Dir(), u"Documents \u6587\u4EF6", folder));
    std::u16string again;
    ASSERT_TRUE(out->MakeFolder(Dir(), u"Documents \u6587\u4EF6", again));  // an existing folder is reused
    EXPECT_EQ(again, folder);

    std::u16string made;
    auto file = out->MakeFile(folder, u"r\u00E9sum\u00E9.txt", made);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("hello ", 6));
    ASSERT_TRUE(file->Write("world", 5));
    FileTimes times;
    times.creation = 130000000000000000ULL;
    times.access = 131000000000000000ULL;
    times.modification = 132000000000000005ULL;  // sub-microsecond part is kept where possible
    // Set after the last write, as a later write would move the modification time again.
    ASSERT_TRUE(file->SetTimes(times));
    ASSERT_TRUE(file->Close());
    EXPECT_TRUE(out->Exists(folder, u"r\u00E9sum\u00E9.txt"));

    const fs::path written(made);
    EXPECT_EQ(fs::file_size(written), 11u);
    const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(written));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(modified.time_since_epoch()).count();
    // Compared in whole seconds, since file systems differ in finer precision: 132000000000000005
    // ticks become 1555526400, and the odd 5 ticks drop out.
    EXPECT_EQ(seconds, FileTimeToUnixSeconds(times.modification));

    // A file that is not a folder is not taken as one.
    EXPECT_FALSE(out->MakeFolder(folder, u"r\u00E9sum\u00E9.txt", again));
}

TEST_F(Files, RefusesNamesThatLeaveTheFolderOrReachADevice) {
    // Windows drops trailing dots and blanks and reserves device names even with an extension, so
    // those are refused beside separators, wildcards and control characters. The explicit length 5
    // keeps the embedded null; without it the view would end at "nul".
    const std::u16string_view refused[] = {
        u"", u".", u"..", u"...", u" ", u"a/b", u"a\\b", u"..\\x", u"C:", u"x:stream", u"a*", u"q?", u"\"",
        u"<", u">", u"|", u"tab\tname", std::u16string_view(u"nul\0x", 5), u"trailing.", u"trailing ",
        u"CON", u"con.txt", u"Nul", u"aux.tar.gz", u"PRN", u"COM1", u"lpt9.log", u"COM\u00B9", u"CONIN$",
    };
    auto out = SystemOutputFolder();
    for (const auto name : refused) {
        EXPECT_FALSE(IsPlainNameComponent(name)) << Utf16ToUtf8(name);
        std::u16string made;
        // The makers must refuse by themselves, not rely on the caller having asked
        // IsPlainNameComponent.
        EXPECT_FALSE(out->MakeFile(Dir(), name, made)) << Utf16ToUtf8(name);
        EXPECT_FALSE(out->MakeFolder(Dir(), name, made)) << Utf16ToUtf8(name);
    }
    // Near misses that must pass: CONSOLE and COM10 merely begin like devices, and "..x" is not
    // the parent folder.
    const std::u16string_view accepted[] = {u"a", u".hidden", u"..x", u"CONSOLE", u"COM10", u"name with  blanks.txt",
                                            u"\u6587\u4EF6", u"$I123.txt", u"a.b.c"};
    for (const auto name : accepted) EXPECT_TRUE(IsPlainNameComponent(name)) << Utf16ToUtf8(name);
}

TEST(LocalTime, FollowsTheSystemZoneWithSummerTime) {
    // The test runner fixes TZ to Europe/Berlin (UTC+1, UTC+2 in summer).
    const char* zone = std::getenv("TZ");
    if (zone == nullptr || std::string(zone) != "Europe/Berlin") GTEST_SKIP() << "TZ is not Europe/Berlin";
    const auto local = SystemLocalTime();
    struct Case {
        CivilTime utc;
        int hour;
        int day;
    };
    const auto at = [](int y, int mo, int d, int h) {
        CivilTime c;
        c.year = y;
        c.month = mo;
        c.day = d;
        c.hour = h;
        return c;
    };
    // Noon UTC shows as 13 in January and 14 in July. 23:00 on 31 December becomes midnight on the
    // 1st, which is why the day is checked too.
    const Case cases[] = {{at(2021, 1, 15, 12), 13, 15}, {at(2021, 7, 15, 12), 14, 15}, {at(2021, 12, 31, 23), 0, 1}};
    for (const auto& c : cases) {
        FileTime ticks = 0;
        ASSERT_TRUE(CivilToFileTime(c.utc, ticks));
        CivilTime shown;
        ASSERT_TRUE(local->ToLocal(ticks, shown));
        EXPECT_EQ(shown.hour, c.hour);
        EXPECT_EQ(shown.day, c.day);
    }
}

}  // namespace
}  // namespace vanterra
