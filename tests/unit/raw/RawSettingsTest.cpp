/*
 * Pins the settings-file format from its byte layout up to what the engine accepts. Records start
 * from a known PNG setting or from editor texts, are packed into in-memory files with the codec,
 * and go through ReadSettingsFile and LoadSettingsInto, whose verdicts must agree.
 * BuildSettingRecord is held to matching limits on the editor side, and the blank-space rule is
 * compared with what MatchSector really does. The last test rebuilds the default table from its
 * text source and compares it byte for byte with the file the build wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/ByteSource.h"
#include "engine/base/NumberText.h"
#include "engine/base/Utf16.h"
#include "engine/raw/RawSettingFields.h"
#include "engine/raw/RawSettingsLoader.h"
#include "engine/raw/RawSignatureSetting.h"
#include "engine/raw/myJpg.h"

namespace vanterra {
namespace {

// A record that both loaders accept, used as the base that other cases change. Its 8-byte start at
// offset 0 sets the limits tested below: 504 is the last offset that keeps the start inside a
// 512-byte sector. Changing its lengths or offsets here would move those limits.
RawSignatureSetting PngSetting() {
    RawSignatureSetting s;
    s.extension = {u'p', u'n', u'g', 0, 0};
    s.extensionLength = 3;
    s.startOffset = 0;
    s.startSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    s.startLength = 8;
    s.endSignature = {0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    s.endLength = 8;
    s.index = 0;
    // -1 stands for no size field. The loader refuses a record that has this offset together with
    // a field width such as 4.
    s.sizeFieldOffset = -1;
    s.approximateSize = 20971520;
    s.skipSize = 4096;
    const std::u16string category = u"Pictures";
    std::copy(category.begin(), category.end(), s.category.begin());
    return s;
}

// Builds a file image through AppendRecord, which numbers records by position, so the index set in
// the given records is lost. A case that needs a wrong index has to patch byte 35 of the encoded
// record afterwards.
std::vector<std::uint8_t> FileOf(std::vector<RawSignatureSetting> records) {
    std::vector<std::uint8_t> file;
    for (const RawSignatureSetting& r : records) AppendRecord(file, r);
    return file;
}

// Checks the encoded bytes against literal arrays before any decoding. A round trip alone would
// also pass if encoder and decoder shared the same wrong offset.
TEST(RawSettings, CodesEveryFieldAtItsOffset) {
    RawSignatureSetting s = PngSetting();
    s.startOffset = -3;
    s.index = 7;
    // The bytes of this value differ from one another, so a wrong byte order or a shifted field
    // shows: little-endian storage gives 4, 3, 2, 1 at bytes 36 to 39.
    s.sizeFieldOffset = 0x01020304;
    s.sizeFieldBytes = 4;
    s.headerSize = 54;
    s.sizeIncludesHeader = 1;
    s.reserved1 = 0x11223344;
    s.approximateSize = 0x0102030405060708;
    s.reserved2 = -2;
    std::uint8_t bytes[kSettingRecordSize];
    EncodeSetting(s, bytes);
    // Bytes 0 to 9 hold five UTF-16 units of extension, 10 and 11 the signed start offset, and 12
    // the extension length. The offset -3 is 0xFFFD in two's complement, stored as FD FF.
    const std::uint8_t head[] = {'p', 0, 'n', 0, 'g', 0, 0, 0, 0, 0, 0xFD, 0xFF, 3};
    EXPECT_EQ(0, std::memcmp(bytes, head, sizeof head));
    EXPECT_EQ(0, std::memcmp(bytes + 13, s.startSignature.data(), 10));
    EXPECT_EQ(0, std::memcmp(bytes + 23, s.endSignature.data(), 10));
    EXPECT_EQ(bytes[33], 8);
    EXPECT_EQ(bytes[34], 8);
    EXPECT_EQ(bytes[35], 7);
    // Runs from byte 36 without padding: size field offset, its width and the header size take 4
    // bytes each, the header flag 1, reserved1 4, then the approximate and skip sizes 8 each. That
    // is 33 bytes, so the category starts at 69. The skip size 4096 is 0x1000, stored as 00 10.
    const std::uint8_t middle[] = {4, 3, 2, 1, 4, 0, 0, 0, 54, 0, 0, 0, 1, 0x44, 0x33, 0x22, 0x11,
                                   8, 7, 6, 5, 4, 3, 2, 1, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 'P', 0, 'i', 0};
    EXPECT_EQ(0, std::memcmp(bytes + 36, middle, sizeof middle));
    // "Pictures" takes 8 UTF-16 units, or 16 bytes, so this is the low byte of the unit after it
    // and must be zero to end the text.
    EXPECT_EQ(bytes[69 + 16], 0);
    // The category's 50 units fill bytes 69 to 168, which puts reserved2 at 169 and makes a record
    // 177 bytes long.
    const std::uint8_t tail[] = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(bytes + 169, tail, sizeof tail));

    // Encoding the decoded record again compares the whole 177 bytes, so a field that
    // DecodeSetting drops is noticed even if no check below names it.
    const RawSignatureSetting back = DecodeSetting(bytes);
    std::uint8_t again[kSettingRecordSize];
    EncodeSetting(back, again);
    EXPECT_EQ(0, std::memcmp(bytes, again, kSettingRecordSize));
    EXPECT_EQ(SettingExtension(back), u"png");
    EXPECT_EQ(SettingCategory(back), u"Pictures");
    EXPECT_EQ(back.startOffset, -3);
    EXPECT_EQ(back.approximateSize, 0x0102030405060708);
}

// The same setting with index 0 is appended three times, yet byte 35 reads 0, 1 and 2: the number
// comes from the file length divided by the record size.
TEST(RawSettings, AppendedRecordsAreNumberedByTheFileLength) {
    std::vector<std::uint8_t> file;
    for (int i = 0; i < 3; ++i) AppendRecord(file, PngSetting());
    ASSERT_EQ(file.size(), 3 * kSettingRecordSize);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(file[i * kSettingRecordSize + 35], i);
    // The index is one byte, so a file of 256 records gives the next one 256 modulo 256, which is
    // 0.
    EXPECT_EQ(RecordIndexFor(256 * kSettingRecordSize), 0);
}

// Both loaders read a file by the same rules, and either take it whole or nothing.
TEST(RawSettings, LoaderTakesAFileWholeOrNotAtAll) {
    // badRecord is the zero-based number of the record that broke a rule, or -1 when the file is
    // accepted or is refused for its size, index or type count. typesAlready stands for the types
    // an engine holds before this file is read.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::size_t typesAlready;
        bool ok;
        std::int64_t badRecord;
        std::size_t records;
    };
    // Puts the changed record second, after a good one. A refusal must therefore name record 1,
    // and must also drop the good record 0.
    const auto with = [](auto change) {
        RawSignatureSetting s = PngSetting();
        change(s);
        return FileOf({PngSetting(), s});
    };
    // 6000 records of 177 bytes make 1,062,000 bytes, past the 1,048,576 of 1 MiB, so the last
    // record lies out of the range the loader accepts. The records between the first and the last
    // stay zero.
    std::vector<std::uint8_t> longFile(6000 * kSettingRecordSize);
    EncodeSetting(PngSetting(), longFile.data());
    RawSignatureSetting last = PngSetting();
    last.index = 0;
    EncodeSetting(last, longFile.data() + longFile.size() - kSettingRecordSize);
    // 5924 records make 1,048,548 bytes, just inside 1 MiB; one more would cross it. The last
    // record's index of 0 then tells the loader to take one record, so the zero-filled ones
    // between are not checked.
    std::vector<std::uint8_t> withinMiB(5924 * kSettingRecordSize);
    EncodeSetting(PngSetting(), withinMiB.data());
    EncodeSetting(last, withinMiB.data() + withinMiB.size() - kSettingRecordSize);
    std::vector<std::uint8_t> promises = FileOf({PngSetting(), PngSetting()});
    // The last record's index plus one is the number of records to read. Index 2 asks for three
    // where the file holds two, so it is refused.
    promises[kSettingRecordSize + 35] = 2;
    std::vector<std::uint8_t> fewer = FileOf({PngSetting(), PngSetting(), PngSetting()});
    // Index 1 in the third record asks for two, so the file is accepted and its third record is
    // left out.
    fewer[2 * kSettingRecordSize + 35] = 1;
    std::vector<RawSignatureSetting> many(129, PngSetting());

    // The limits come in pairs, one value on each side. A 4-byte size field at 508 ends at 512 and
    // fits, while at 509 it ends at 513 and does not; the 8-byte start fits at 504 but not at 505.
    // With 126 types present two more reach 128 and pass, with 127 they reach 129 and fail.
    const Case cases[] = {
        {"good", FileOf({PngSetting(), PngSetting()}), 0, true, -1, 2},
        {"empty", {}, 0, false, -1, 0},
        {"short", std::vector<std::uint8_t>(176), 0, false, -1, 0},
        {"not whole records", std::vector<std::uint8_t>(FileOf({PngSetting()}).size() + 1), 0, false, -1, 0},
        {"last record past 1 MiB", longFile, 0, false, -1, 0},
        {"last record within 1 MiB", withinMiB, 0, true, -1, 1},
        {"index promising missing records", promises, 0, false, -1, 0},
        {"index reading fewer records", fewer, 0, true, -1, 2},
        {"129 types", FileOf(many), 0, false, -1, 0},
        {"128 types in all", FileOf({PngSetting(), PngSetting()}), 126, true, -1, 2},
        {"129 types in all", FileOf({PngSetting(), PngSetting()}), 127, false, -1, 0},
        {"size field of 9 bytes", with([](auto& s) { s.sizeFieldOffset = 2, s.sizeFieldBytes = 9; }), 0, false, 1, 0},
        {"size field of 8 bytes", with([](auto& s) { s.sizeFieldOffset = 2, s.sizeFieldBytes = 8; }), 0, true, -1, 2},
        {"size field without offset", with([](auto& s) { s.sizeFieldOffset = -1, s.sizeFieldBytes = 4; }), 0, false, 1, 0},
        {"size field past the sector", with([](auto& s) { s.sizeFieldOffset = 509, s.sizeFieldBytes = 4; }), 0, false, 1, 0},
        {"size field to the sector's end", with([](auto& s) { s.sizeFieldOffset = 508, s.sizeFieldBytes = 4; }), 0, true, -1, 2},
        {"negative start offset", with([](auto& s) { s.startOffset = -1; }), 0, false, 1, 0},
        {"start past the sector", with([](auto& s) { s.startOffset = 505; }), 0, false, 1, 0},
        {"start to the sector's end", with([](auto& s) { s.startOffset = 504; }), 0, true, -1, 2},
        {"start of 11 bytes", with([](auto& s) { s.startLength = 11; }), 0, false, 1, 0},
        {"end of 11 bytes", with([](auto& s) { s.endLength = 11; }), 0, false, 1, 0},
        {"no start", with([](auto& s) { s.startLength = 0; }), 0, false, 1, 0},
        {"negative approximate size", with([](auto& s) { s.approximateSize = -1; }), 0, false, 1, 0},
        {"negative skip size", with([](auto& s) { s.skipSize = -512; }), 0, false, 1, 0},
        {"negative header size", with([](auto& s) { s.headerSize = -8; }), 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        const MemoryByteSource source(c.file);
        const SettingsFileCheck check = ReadSettingsFile(source, c.typesAlready);
        EXPECT_EQ(check.ok, c.ok) << c.name;
        EXPECT_EQ(check.badRecord, c.badRecord) << c.name;
        EXPECT_EQ(check.records.size(), c.records) << c.name;
        // A new engine holds no types, so its result can be compared only with cases that also
        // start from none.
        if (c.typesAlready == 0) {
            myJpg engine;
            EXPECT_EQ(LoadSettingsInto(source, engine).ok, c.ok) << c.name;
            EXPECT_EQ(engine.FileTypeCount(), c.records) << c.name;
        }
    }
}

// A start signature that blank space matches (a run of one byte value: zeros, the FF of erased
// flash, any filler) would make every empty sector a found file. Both loaders refuse a file
// that holds one and the editor refuses to write one; every signature they take misses every
// sector made of one byte value, and every one they refuse matches such a sector.
TEST(RawSettings, StartsThatBlankSpaceMatchesAreRefused) {
    // In the typed texts 2A is the byte that matches anything. A start is refused when its other
    // bytes all share one value, or when it has none: 2A,2A,2A,33 matches a sector full of 33,
    // while 00,FF needs two different values. A lone zero byte is accepted because the matcher
    // finds nothing with it.
    struct Case {
        const char* name;
        std::u16string typed;  // as the editor takes it
        std::int16_t offset;
        bool refused;
    };
    const Case cases[] = {
        {"zeros", u"0,0,0,0", 0, true},
        {"two zeros", u"0x00,0x00", 0, true},
        {"any bytes only", u"2A,2A,2A,2A", 0, true},
        {"two any bytes", u"0x2A,0x2A", 0, true},
        {"erased flash", u"FF,FF,FF,FF", 0, true},
        {"zeros around an any byte", u"00,2A,00", 0, true},
        {"one fixed byte among any bytes", u"2A,2A,2A,33", 0, true},
        {"a filler of its own", u"F6,F6,F6", 100, true},
        {"filler at an offset", u"2A,2A,2A,2A,41,41", 500, true},
        {"ten zeros", u"0,0,0,0,0,0,0,0,0,0", 0, true},
        {"one zero byte, which never matches", u"0", 0, false},
        {"zeros then one", u"00,00,00,01", 0, false},
        {"MPEG", u"00,00,01,BA", 0, false},
        {"JPEG", u"FF,D8,FF", 0, false},
        {"any bytes then ftyp", u"2A,2A,2A,2A,66,74,79,70", 0, false},
        {"zero and FF", u"00,FF", 0, false},
        {"any, zero, FF", u"2A,00,FF", 0, false},
    };
    for (const Case& c : cases) {
        // Sets just what the editor needs for an acceptable record, so a refusal can come from the
        // start signature alone. The file length of one record passed below makes this the second
        // record, well under the type limit.
        RawSettingTexts texts;
        texts.extension = u"blk";
        texts.startSignature = c.typed;
        texts.startOffset = Utf8ToUtf16(std::to_string(c.offset));
        texts.approximateSize = u"10485760";
        RawSignatureSetting typed;
        const std::u16string refusal = BuildSettingRecord(texts, kSettingRecordSize, typed);
        EXPECT_EQ(Utf16ToUtf8(refusal), c.refused ? Utf16ToUtf8(kBlankStartRefusal) : "") << c.name;

        // Builds the record directly, without the editor, as a settings file from elsewhere could
        // contain it. The other fields stay those of the good PNG record.
        RawSignatureSetting hostile = PngSetting();
        ASSERT_TRUE(ParseSignatureText(c.typed, hostile.startSignature, hostile.startLength)) << c.name;
        hostile.startOffset = c.offset;
        EXPECT_EQ(StartMatchesBlankSpace(hostile), c.refused) << c.name;
        // The second record of a file, or the first: the file is refused whole either way.
        for (const std::vector<RawSignatureSetting>& records :
             {std::vector<RawSignatureSetting>{PngSetting(), hostile}, std::vector<RawSignatureSetting>{hostile}}) {
            const MemoryByteSource file(FileOf(records));
            const SettingsFileCheck check = ReadSettingsFile(file, 0);
            EXPECT_EQ(check.ok, !c.refused) << c.name;
            EXPECT_EQ(check.blankStart, c.refused) << c.name;
            // The tested record is last in both files, so its number is 1 after the good record
            // and 0 when it stands alone.
            EXPECT_EQ(check.badRecord, c.refused ? static_cast<std::int64_t>(records.size() - 1) : -1) << c.name;
            myJpg engine;
            EXPECT_EQ(LoadSettingsInto(file, engine).ok, !c.refused) << c.name;
            EXPECT_EQ(engine.FileTypeCount(), c.refused ? 0u : records.size()) << c.name;
        }

        // The rule is exactly what the matcher does with a sector of one byte value.
        myJpg engine;
        // Adding the type directly goes around the loader's refusal, so the matcher can be asked
        // about refused signatures too. The signature table is built after the type is added and
        // before the first match.
        engine.AddFileType(hostile);
        ASSERT_TRUE(engine.BuildSignatureTable());
        bool blankMatches = false;
        // Tries the 256 possible fillers, because a signature may match just one of them: F6,F6,F6
        // at offset 100 matches the sector of F6 and no other.
        for (int value = 0; value < 256; ++value) {
            std::vector<std::uint8_t> sector(512, static_cast<std::uint8_t>(value));
            blankMatches = blankMatches || engine.MatchSector(sector.data(), sector.size()).kind == 'S';
        }
        EXPECT_EQ(blankMatches, c.refused) << c.name;
    }
    // A record that breaks another rule is not said to be refused for blank space.
    RawSignatureSetting outside = PngSetting();
    outside.startSignature.fill(0);
    // Eight zero bytes at 510 would end at 518, outside the sector. The record breaks both rules,
    // and the position is the one that counts, so blankStart stays false.
    outside.startOffset = 510;
    const SettingsFileCheck check = ReadSettingsFile(MemoryByteSource(FileOf({outside})), 0);
    EXPECT_FALSE(check.ok);
    EXPECT_FALSE(check.blankStart);
}

// The indexes stored in the second file are 0 and 1, but its types become 1 and 2 in the engine,
// after the one loaded first. Loading adds to the table and does not replace it.
TEST(RawSettings, ASecondFileGetsTheFollowingTypeIndexes) {
    myJpg engine;
    RawSignatureSetting gif = PngSetting();
    gif.extension = {u'g', u'i', u'f', 0, 0};
    ASSERT_TRUE(LoadSettingsInto(MemoryByteSource(FileOf({PngSetting()})), engine).ok);
    ASSERT_TRUE(LoadSettingsInto(MemoryByteSource(FileOf({gif, gif})), engine).ok);
    ASSERT_EQ(engine.FileTypeCount(), 3u);
    EXPECT_EQ(engine.Extension(0), u"png");
    EXPECT_EQ(engine.Extension(2), u"gif");
}

// The editor's fields, as typed, and the record or the refusal they give.
TEST(RawSettings, EditorFieldsBuildTheRecordOrRefuseIt) {
    // The smallest texts the editor accepts, with a 4-byte start. That length is why 508 is the
    // last start offset allowed in the cases below, where the 8-byte PNG start of the loader tests
    // stops at 504.
    const auto png = [] {
        RawSettingTexts t;
        t.extension = u"png";
        t.startSignature = u"0x89,0x50,0x4E,0x47";
        t.category = u"Pictures";
        return t;
    };
    // fileLength is the size of the file the record would be added to. At 127 records the new one
    // is the 128th and fits; at 128 it would be the 129th and is refused.
    struct Case {
        const char* name;
        RawSettingTexts texts;
        std::uint64_t fileLength;
        std::u16string message;
    };
    const auto change = [&](auto edit) {
        RawSettingTexts t = png();
        edit(t);
        return t;
    };
    const std::u16string places = u"Signatures and size fields must lie inside the first 512 bytes.";
    const std::u16string sizes = u"Sizes must be whole numbers of 0 or more.";
    // Numbers are checked before they are narrowed to the record's fields. A start offset of 65536
    // would become 0 in 16 bits and look valid, and a header size of 2147483648 is one more than a
    // signed 32-bit field holds. An approximate size of 3000000000 passes because that field has
    // 64 bits.
    const Case cases[] = {
        {"plain", png(), 0, u""},
        {"no extension", change([](auto& t) { t.extension.clear(); }), 0, u"extention length is zero.."},
        {"no start", change([](auto& t) { t.startSignature = u",,"; }), 0, u"signature length is zero.."},
        {"11 start bytes", change([](auto& t) { t.startSignature = u"1,2,3,4,5,6,7,8,9,10,11"; }), 0,
         u"A signature holds at most 10 bytes."},
        {"10 start bytes", change([](auto& t) { t.startSignature = u"1,2,3,4,5,6,7,8,9,10"; }), 0, u""},
        {"11 end bytes", change([](auto& t) { t.endSignature = u"1,2,3,4,5,6,7,8,9,10,11"; }), 0,
         u"A signature holds at most 10 bytes."},
        {"129th record", png(), 128 * kSettingRecordSize, u"A settings file holds at most 128 file types."},
        {"128th record", png(), 127 * kSettingRecordSize, u""},
        {"negative size", change([](auto& t) { t.approximateSize = u"-5"; }), 0, sizes},
        {"negative skip", change([](auto& t) { t.skipSize = u"-1"; }), 0, sizes},
        {"negative header", change([](auto& t) { t.headerSize = u"-1"; }), 0, sizes},
        {"header past 32 bits", change([](auto& t) { t.headerSize = u"2147483648"; }), 0, sizes},
        {"size past 64 bits", change([](auto& t) { t.approximateSize = u"99999999999999999999"; }), 0, sizes},
        {"size past 32 bits", change([](auto& t) { t.approximateSize = u"3000000000"; }), 0, u""},
        {"size field at 511, 2 bytes", change([](auto& t) { t.sizeFieldOffset = u"511", t.sizeFieldBytes = u"2"; }), 0, places},
        {"size field at 510, 2 bytes", change([](auto& t) { t.sizeFieldOffset = u"510", t.sizeFieldBytes = u"2"; }), 0, u""},
        {"size field of 9 bytes", change([](auto& t) { t.sizeFieldOffset = u"2", t.sizeFieldBytes = u"9"; }), 0, places},
        {"size field at 0", change([](auto& t) { t.sizeFieldOffset = u"0", t.sizeFieldBytes = u"4"; }), 0, places},
        {"start at 509", change([](auto& t) { t.startOffset = u"509"; }), 0, places},
        {"start at 508", change([](auto& t) { t.startOffset = u"508"; }), 0, u""},
        {"start at -1", change([](auto& t) { t.startOffset = u"-1"; }), 0, places},
        {"start at 65536", change([](auto& t) { t.startOffset = u"65536"; }), 0, places},
        {"category of 50", change([](auto& t) { t.category = std::u16string(50, u'c'); }), 0,
         u"A category holds at most 49 characters."},
        {"category of 49", change([](auto& t) { t.category = std::u16string(49, u'c'); }), 0, u""},
    };
    for (const Case& c : cases) {
        RawSignatureSetting out;
        // A marker value that no accepted text here produces. If it is still 99 after a refusal,
        // BuildSettingRecord left the caller's record alone.
        out.extensionLength = 99;
        EXPECT_EQ(Utf16ToUtf8(BuildSettingRecord(c.texts, c.fileLength, out)), Utf16ToUtf8(c.message)) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(out.extensionLength, 99) << c.name << ": a refusal fills nothing";
        }
    }
}

// Shows how loosely the texts are read: numbers stop at the first character that does not fit, and
// empty pieces of a signature are skipped. Code that tightens the parsing will fail here first.
TEST(RawSettings, EditorFieldsAreReadAsTyped) {
    RawSettingTexts t;
    t.extension = u"jpeg2";
    t.startSignature = u"0x89, 0x50,,0x4E";
    // Each piece is read as hexadecimal and cut to its low byte: 1FF gives FF, and 12abc gives BC.
    // The piece zz has no digits and gives 0, but still counts, so the length is 3.
    t.endSignature = u"1FF, 12abc,zz";
    t.startOffset = u" 12abc";
    t.sizeFieldOffset = u"0";
    t.sizeFieldBytes = u"";
    t.headerSize = u"54 bytes";
    t.skipSize = u"2097152";
    t.approximateSize = u"3000000000";
    t.sizeIncludesHeader = true;
    RawSignatureSetting s;
    ASSERT_EQ(BuildSettingRecord(t, 2 * kSettingRecordSize, s), u"");
    // Five characters were typed and four come back as text, while the length field keeps 5. The
    // two values can differ, so one must not be derived from the other.
    EXPECT_EQ(SettingExtension(s), u"jpeg");
    EXPECT_EQ(s.extensionLength, 5);
    EXPECT_EQ(s.startLength, 3);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Comparing ten values also proves that the bytes after the third are zero.
    EXPECT_EQ((std::vector<int>(s.startSignature.begin(), s.startSignature.end())),
              (std::vector<int>{0x89, 0x50, 0x4E, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.endLength, 3);
    EXPECT_EQ((std::vector<int>(s.endSignature.begin(), s.endSignature.begin() + 3)), (std::vector<int>{0xFF, 0xBC, 0}));
    EXPECT_EQ(s.startOffset, 12);
    EXPECT_EQ(s.sizeFieldOffset, -1);  // 0 cannot be told from "none"
    EXPECT_EQ(s.sizeFieldBytes, 0);
    EXPECT_EQ(s.headerSize, 54);
    EXPECT_EQ(s.skipSize, 2097152);
    EXPECT_EQ(s.approximateSize, 3000000000LL);
    EXPECT_EQ(s.sizeIncludesHeader, 1);
    // Two records already in the file give the new one index 2.
    EXPECT_EQ(s.index, 2);
    EXPECT_EQ(SettingCategory(s), u"");
    EXPECT_EQ(s.endSignature[3], 0);

    // Reuses the record filled above, so the old end bytes FF and BC must be cleared and not just
    // hidden by a length of 0. Stale bytes would otherwise be written to the file.
    t.endSignature.clear();
    ASSERT_EQ(BuildSettingRecord(t, 0, s), u"");
    EXPECT_EQ(s.endLength, 0);
    EXPECT_TRUE(std::all_of(s.endSignature.begin(), s.endSignature.end(), [](auto b) { return b == 0; }));
}

// Binary mode keeps line-end conversion from changing the bytes. A file that cannot be opened
// gives an empty vector, which then differs from the expected table.
std::vector<std::uint8_t> ReadWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> TableBytes(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::istringstream in(text);
    std::string piece;
    while (in >> piece)
        out.push_back(piece == "??" ? kAnySignatureByte : static_cast<std::uint8_t>(std::stoi(piece, nullptr, 16)));
    return out;
}

// The default table as the build writes it: each row coded by the engine's own codec gives
// the same bytes, so the build's script and the engine cannot drift apart, and the table
// keeps the rules a shipped table must.
TEST(RawSettings, BuiltDefaultTableMatchesTheEnginesCodec) {
    std::ifstream table(VANTERRA_FILE_SETTING_TABLE);
    ASSERT_TRUE(table) << VANTERRA_FILE_SETTING_TABLE;
    std::vector<std::uint8_t> expected;
    // Keyed by offset and bytes together, so two types may share the same bytes at different
    // offsets but not at the same one.
    std::set<std::pair<std::int16_t, std::vector<std::uint8_t>>> starts;
    std::string line;
    bool header = true;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first line that is neither empty nor a # comment holds the column names and is
        // skipped.
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        std::istringstream fields(line);
        // Splits at tabs. std::getline yields no piece after a final tab, so a row with an empty
        // last column gives 10 pieces and fails the count below.
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        ASSERT_EQ(f.size(), 11u) << line;
        RawSignatureSetting s;
        const std::u16string ext = Utf8ToUtf16(f[0]);
        // Four characters at most leave the fifth unit of the extension field as its zero end, so
        // the text read back is the full extension.
        EXPECT_TRUE(ext.size() >= 1 && ext.size() <= 4 &&
                    std::all_of(ext.begin(), ext.end(), [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }))
            << f[0];
        std::copy(ext.begin(), ext.end(), s.extension.begin());
        s.extensionLength = static_cast<std::uint8_t>(ext.size());
        s.startOffset = static_cast<std::int16_t>(std::stoi(f[1]));
        const std::vector<std::uint8_t> start = TableBytes(f[2]);
        const std::vector<std::uint8_t> end = f[3] == "-" ? std::vector<std::uint8_t>{} : TableBytes(f[3]);
        // Stricter than the blank-space rule: a start of 41 42 among any-bytes would pass that
        // rule but has two fixed bytes, too few for the shipped table.
        EXPECT_GE(std::count_if(start.begin(), start.end(), [](auto b) { return b != kAnySignatureByte; }), 3) << f[0];
        EXPECT_TRUE(starts.insert({s.startOffset, start}).second) << f[0] << " shares its start";
        std::copy(start.begin(), start.end(), s.startSignature.begin());
        std::copy(end.begin(), end.end(), s.endSignature.begin());
        s.startLength = static_cast<std::uint8_t>(start.size());
        s.endLength = static_cast<std::uint8_t>(end.size());
        EXPECT_FALSE(StartMatchesBlankSpace(s)) << f[0];
        // A dash in the width column means the type has no size field. The four members then keep
        // the defaults of RawSignatureSetting, so the build has to write those same defaults.
        if (f[5] != "-") {
            s.sizeFieldOffset = std::stoi(f[4]);
            s.sizeFieldBytes = std::stoi(f[5]);
            s.headerSize = std::stoi(f[6]);
            s.sizeIncludesHeader = f[7] == "yes" ? 1 : 0;
        }
        s.skipSize = std::stoll(f[8]);
        s.approximateSize = std::stoll(f[9]);
        EXPECT_GT(s.approximateSize, 0) << f[0];
        const std::u16string category = Utf8ToUtf16(f[10]);
        EXPECT_FALSE(category.empty()) << f[0];
        std::copy(category.begin(), category.end(), s.category.begin());
        // The index is not set from the table, since AppendRecord derives it from the rows before.
        // Row order is therefore part of the comparison.
        AppendRecord(expected, s);
    }
    EXPECT_LE(expected.size() / kSettingRecordSize, kMaxFileTypes);
    const std::vector<std::uint8_t> built = ReadWhole(VANTERRA_BUILT_FILE_SETTING);
    EXPECT_EQ(built, expected) << VANTERRA_BUILT_FILE_SETTING;

    // Equal bytes do not prove that the loader accepts them, so the built file is also read. The
    // record count shows that the last index covers the whole file and no row is left out.
    const SettingsFileCheck check = ReadSettingsFile(MemoryByteSource(built), 0);
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.records.size(), built.size() / kSettingRecordSize);
}

}  // namespace
}  // namespace vanterra
