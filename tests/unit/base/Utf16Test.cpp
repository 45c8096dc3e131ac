#include <gtest/gtest.h>

#include "engine/base/ByteView.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

TEST(Utf16, ConvertsAtTheEdges) {
    const std::u16string name = u"Résumé \u6587\u4EF6 \U0001F600.txt";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(name)), name);
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(WideToUtf16(Utf16ToWide(name)), name);

    // Broken input never fails: it becomes U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF" "b"), u"a\uFFFD\uFFFDb");  // overlong form
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");           // cut short
    EXPECT_EQ(Latin1ToUtf16("\xE9t\xE9"), u"\u00E9t\u00E9");
}

TEST(Utf16, ReadsLittleEndianNamesFromDisk) {
    const std::uint8_t bytes[] = {'A', 0, 0x34, 0x12, 0, 0, 'Z', 0};
    EXPECT_EQ(Utf16FromLe(bytes, 4, true), u"A\u1234");
    EXPECT_EQ(Utf16FromLe(bytes, 4, false), std::u16string(u"A\u1234\0Z", 4));
}

TEST(Utf16, ComparesAsciiLettersWithoutCase) {
    EXPECT_TRUE(EqualsIgnoreAsciiCase(u"NtFs", u"ntfs"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"ntfs", u"ntf"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase(u"\u00E9", u"\u00C9"));  // only ASCII folds
    EXPECT_TRUE(StartsWithIgnoreAsciiCase(u"exFAT", u"EXF"));
    EXPECT_EQ(ToUpperAscii(u"fat32"), u"FAT32");
}

TEST(Utf16, FoldsCaseInEveryScript) {
    const struct {
        std::u16string a, b;
        bool same;
    } cases[] = {
        {u"\u00C4b.txt", u"\u00E4b.txt", true},                 // Ä ä
        {u"\u03A3.txt", u"\u03C3.txt", true},                   // Σ σ
        {u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C2", true},  // final ς folds to σ
        {u"\u01C4", u"\u01C5", true},                           // DŽ and its title case Dž
        {u"\u212A", u"k", true},                                 // Kelvin sign
        {u"\u017F", u"S", true},                                 // long s
        {u"\u1E9E", u"\u00DF", true},                            // capital sharp s, by its simple folding
        {u"\u00DF", u"ss", false},                               // simple folding never lengthens
        {u"\uFF21", u"\uFF41", true},                            // fullwidth A a
        {u"\u13A0", u"\uAB70", true},                            // Cherokee
        {u"\U00010400", u"\U00010428", true},                    // Deseret, as surrogate pairs
        {u"\U00010400", u"\U00010401", false},
        {u"\u0130", u"i", false},                                 // dotted capital I folds to nothing
        {u"\u0130", u"I", false},
        {u"\u0131", u"I", true},                                  // dotless i: its upper case is I
        {u"a", u"b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same) << Utf16ToUtf8(c.a) << " / " << Utf16ToUtf8(c.b);
        EXPECT_EQ(FoldCase(c.a).size(), c.a.size());
    }
    EXPECT_EQ(FoldCase(u"\U00010400"), u"\U00010428");
    // Unpaired surrogates have no case and stay as they are; what follows still folds.
    EXPECT_EQ(FoldCase(u"\xD801" u"A\xDC00"), u"\xD801" u"a\xDC00");
}

TEST(Utf16, CutsNeverBetweenTheHalvesOfAPair) {
    const struct {
        std::u16string text;
        std::size_t max, length;
    } cases[] = {
        {u"abc", 2, 2},
        {u"abc", 9, 3},
        {u"a\U00010400b", 2, 1},
        {u"a\U00010400b", 3, 3},
        {u"\U00010400", 1, 0},
        {u"a\xD801" u"b", 2, 2},  // an unpaired high surrogate is one unit like any other
        {u"", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16PrefixLength(c.text, c.max), c.length) << Utf16ToUtf8(c.text) << ' ' << c.max;
}

TEST(ByteView, ReadsBothByteOrdersAndNeverPastTheEnd) {
    const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 'K', 'D', 'M', 'V'};
    const ByteView view(bytes, sizeof bytes);
    EXPECT_EQ(view.Le16(0), 0x0201);
    EXPECT_EQ(view.Be16(0), 0x0102);
    EXPECT_EQ(view.Le32(1), 0x05040302u);
    EXPECT_EQ(view.Be32(4), 0x05060708u);
    EXPECT_EQ(view.Le64(0), 0x0807060504030201ull);
    EXPECT_EQ(view.Be64(0), 0x0102030405060708ull);
    EXPECT_EQ(view.Le(5, 3), 0x080706u);
    EXPECT_TRUE(view.Matches(8, "KDMV"));
    EXPECT_FALSE(view.Matches(9, "KDMV"));

    EXPECT_EQ(view.Le32(9), 0u);  // would run past the end
    EXPECT_EQ(view.U8(12), 0u);
    EXPECT_EQ(view.Le64(SIZE_MAX - 2), 0u);
    EXPECT_FALSE(view.Has(SIZE_MAX, 2));
    EXPECT_TRUE(view.Has(12, 0));
    EXPECT_EQ(view.Sub(10).size(), 2u);
    EXPECT_EQ(view.Sub(20).size(), 0u);
    EXPECT_EQ(view.Sub(2, 3).Le16(1), 0x0504);
}

}  // namespace
}  // namespace vanterra
