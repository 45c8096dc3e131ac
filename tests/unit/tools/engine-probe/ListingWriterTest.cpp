/*
 * Pins the text format of the probe's listing byte for byte. The escaping functions are checked
 * directly against tables, while whole lines go through a writer into a temporary file that is
 * read back and compared. The entries come from a fake view whose sizes and times derive from each
 * name, so a line built from the wrong entry shows up in the text.
 */
#include "tools/engine-probe/ListingWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/LazyTreeFakes.h"

namespace probe {
namespace {

using vanterra::test::lazytree::FakeEntry;
using vanterra::test::lazytree::FakeView;

TEST(ListingWriter, EscapesWhatWouldBreakALineAndEncodesTheRestAsUtf8) {
    // The rows sit on the edges of the rules: control characters, 0x7F and the percent sign become
    // %XX, and a surrogate half without its partner becomes %uXXXX. A proper pair is joined first,
    // so D83D DE00 is U+1F600 and gives F0 9F 98 80. The row with a NUL passes its length of 7,
    // since the text would otherwise end at the NUL.
    const struct {
        std::u16string text;
        std::string escaped;
    } cases[] = {
        {u"plain name.txt", "plain name.txt"},
        {u"", ""},
        {u"100%", "100%25"},
        {u"tab\tline\nreturn\r", "tab%09line%0Areturn%0D"},
        {std::u16string(u"nul\0end", 7), "nul%00end"},
        {u"\x1F\x7F~", "%1F%7F~"},
        {u"\u0080\u00E9\u07FF", "\xC2\x80\xC3\xA9\xDF\xBF"},
        {u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {u"end\xD83D", "end%uD83D"},                              // a high half at the end
        {u"\xD83Dx", "%uD83Dx"},                                  // a high half before a letter
        {u"\xDE00", "%uDE00"},                                    // a low half alone
        {u"\xD83D\xD83D\xDE00", "%uD83D\xF0\x9F\x98\x80"},        // two highs, then a low
        {u"\xDBFF\xDC00\xDC00", "\xF4\x8F\xB0\x80%uDC00"},        // a pair, then a low
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.text), c.escaped) << c.escaped;
}

TEST(ListingWriter, ASlashInsideANameIsEscapedAsPartOfAPath) {
    // Inside a single name a slash must become %2F, or it would read as a folder boundary. Escaped
    // takes whole paths and so leaves slashes alone.
    EXPECT_EQ(EscapedName(u"colon/name%.txt"), "colon%2Fname%25.txt");
    EXPECT_EQ(Escaped(u"ROOT/names/"), "ROOT/names/");
}

std::string Listing(const FakeView& view, const std::vector<std::pair<std::int64_t, std::u16string>>& lines) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    {
        // The inner scope destroys the writer before the file is rewound, so text it still holds
        // in its buffer has reached the file by the time it is read.
        ListingWriter writer(file);
        for (const auto& [key, path] : lines) writer.Entry(view, key, Escaped(path));
    }
    std::string text;
    std::rewind(file);
    // Kept as an int so that EOF stays distinct from a byte of value 0xFF.
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

TEST(ListingWriter, WritesOneLinePerEntryWithAFoldersSizeAsZero) {
    // Keys are positions in this list. The first flag makes a folder, whose size is listed as 0,
    // and the second gives the 1 in the second column. A file's size is its name's length before
    // escaping: 7 for "f%1.txt", though the name is listed as "f%251.txt".
    const FakeView view({{u"Folder", true, false}, {u"f%1.txt", false, true}, {u"n\xE9w", false, false}});
    EXPECT_EQ(Listing(view, {{0, u"ROOT/Folder/"}, {1, u"ROOT/Folder/f%1.txt"}, {2, u"ROOT/n\xE9w"}}),
              "ROOT/Folder/\t0\t0\tc:Folder\ta:Folder\tm:Folder\t-A\n"
              "ROOT/Folder/f%251.txt\t1\t7\tc:f%251.txt\ta:f%251.txt\tm:f%251.txt\t-A\n"
              "ROOT/n\xC3\xA9w\t0\t3\tc:n\xC3\xA9w\ta:n\xC3\xA9w\tm:n\xC3\xA9w\t-A\n");
}

TEST(ListingWriter, KeepsLinesWholeAndInOrderPastItsBuffer) {
    // Names longer than the buffer once escaped, among many short lines: each is written whole,
    // in order.
    const std::u16string longName(100000, u'%');
    const FakeView view({{u"a", false, false}, {longName, false, false}});
    std::vector<std::pair<std::int64_t, std::u16string>> lines;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const bool isLong = i % 1000 == 500;
        lines.push_back({isLong ? 1 : 0, isLong ? longName : u"ROOT/a"});
        if (isLong) {
            std::string escaped;
            for (std::size_t k = 0; k < longName.size(); ++k) escaped += "%25";
            expected += escaped + "\t0\t100000\tc:" + escaped + "\ta:" + escaped + "\tm:" + escaped + "\t-A\n";
        } else {
            expected += "ROOT/a\t0\t1\tc:a\ta:a\tm:a\t-A\n";
        }
    }
    EXPECT_EQ(Listing(view, lines), expected);
}

}  // namespace
}  // namespace probe
