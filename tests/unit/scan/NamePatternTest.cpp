// The search pattern: hostile patterns are refused or run in bounded time, the patterns people
// write mean what the standard library's ECMAScript regex made of them, and case is ignored
// in every script as the save's collision set ignores it.

#include "engine/scan/NamePattern.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

using Result = NamePattern::Result;

// Joins the copies with no separator, and zero times gives an empty string. Repeat(u"ab|", 2000)
// is 6000 code units, so with the closing zz that pattern stays below the 8192 characters named in
// the refusal text and is expected to run.
std::u16string Repeat(std::u16string_view part, std::size_t times) {
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

// Nested(2) gives ((a)), and the length is twice the levels plus one. Nested(4000) is therefore
// 8001 units, still within the length limit, so its row can only be refused for depth and not for
// length.
std::u16string Nested(std::size_t levels) { return Repeat(u"(", levels) + u"a" + Repeat(u")", levels); }

TEST(NamePatternTest, HostilePatterns) {
    // Forty of them followed by a b leave (.*a){12}$ a huge number of ways to place its twelve
    // groups, and every one fails because the name does not end in a.
    const std::u16string as40(40, u'a');
    const std::u16string as4000(4000, u'a');
    // Serves as a name here. The same 32767 units used as a pattern are refused as too long, so
    // names and patterns have different length limits.
    const std::u16string longest(32767, u'a');
    // The repeat rows pass the count check one by one and fail on their product: a{1000}{1000}
    // uses two permitted counts but spells out to a million copies. The empty groups show that a
    // repeat of nothing still counts towards the size.
    struct Case {
        const char* what;
        std::u16string pattern;
        // Some patterns have two faults, and the row fixes which one is reported. Invalid wins
        // over BackReference and Lookahead, so the rest of the pattern has to be read before
        // either is returned, and a{5000,2000} is Invalid although both counts pass 1000. Depth
        // wins over an unclosed group: 5000 open parentheses give TooDeep.
        PatternFault fault;
        std::u16string name;  // tested when the pattern runs (a refused one misses every name)
        Result expected;
    } cases[] = {
        // Backtracking engines take hours on these; the automaton follows the name once.
        {"nested plus, no match", u"(a+)+$", PatternFault::None, as4000 + u"!", Result::Miss},
        {"nested plus, match", u"(a+)+$", PatternFault::None, as4000, Result::Hit},
        {"twelve stars", u"(.*a){12}$", PatternFault::None, as40 + u"b", Result::Miss},
        {"stars of stars", u"((a*)*)*b", PatternFault::None, as4000, Result::Miss},
        {"empty loop", u"^(a*)*$", PatternFault::None, std::u16string(255, u'a'), Result::Hit},
        {"longest name", u"(a|aa)*b", PatternFault::None, longest, Result::Miss},
        // Counts: the wrap to a{0} matched every name; past the limit they are refused.
        {"count past 32 bits", u"a{4294967296}", PatternFault::CountTooLarge, u"", Result::Miss},
        {"count past int", u"a{2147483648,}", PatternFault::CountTooLarge, u"", Result::Miss},
        {"count past limit", u"a{1001}", PatternFault::CountTooLarge, u"", Result::Miss},
        {"upper count past limit", u"a{0,1001}", PatternFault::CountTooLarge, u"", Result::Miss},
        {"count at limit", u"a{1000}", PatternFault::None, std::u16string(1000, u'a'), Result::Hit},
        {"count at limit, one short", u"a{1000}", PatternFault::None, std::u16string(999, u'a'), Result::Miss},
        {"least above most", u"a{5000,2000}", PatternFault::Invalid, u"", Result::Miss},
        {"repeats multiply", u"a{1000}{1000}", PatternFault::TooLarge, u"", Result::Miss},
        {"nested repeats multiply", u"((a{100}){100}){100}", PatternFault::TooLarge, u"", Result::Miss},
        {"empty groups repeated", u"((){1000}){1000}", PatternFault::TooLarge, u"", Result::Miss},
        // Length and nesting overflowed the library's stack.
        {"too long", std::u16string(100000, u'a'), PatternFault::TooLong, u"", Result::Miss},
        {"the search box's most", std::u16string(32767, u'a'), PatternFault::TooLong, u"", Result::Miss},
        {"long alternation", Repeat(u"ab|", 2000) + u"zz", PatternFault::None, u"xzzx", Result::Hit},
        {"deep groups", Nested(4000), PatternFault::TooDeep, u"", Result::Miss},
        {"deepest allowed", Nested(100), PatternFault::None, u"xAx", Result::Hit},
        {"one level more", Nested(101), PatternFault::TooDeep, u"", Result::Miss},
        {"stacked quantifiers", u"a" + Repeat(u"*", 200), PatternFault::TooDeep, u"", Result::Miss},
        {"unclosed deep groups", Repeat(u"(", 5000), PatternFault::TooDeep, u"", Result::Miss},
        // What an automaton cannot follow; invalid ones stay invalid.
        {"back-reference", u"(a)\\1", PatternFault::BackReference, u"", Result::Miss},
        {"back-reference to a later group", u"\\1(a)", PatternFault::Invalid, u"", Result::Miss},
        {"back-reference inside its group", u"(a\\1)", PatternFault::Invalid, u"", Result::Miss},
        {"back-reference in a bracket", u"(a)[\\1]", PatternFault::Invalid, u"", Result::Miss},
        {"lookahead", u"(?=a)", PatternFault::Lookahead, u"", Result::Miss},
        {"negative lookahead", u"x(?!a)", PatternFault::Lookahead, u"", Result::Miss},
        {"invalid lookahead", u"(?=[", PatternFault::Invalid, u"", Result::Miss},
        {"back-reference and an invalid rest", u"(a)\\1[", PatternFault::Invalid, u"", Result::Miss},
        {"unclosed bracket", u"[", PatternFault::Invalid, u"", Result::Miss},
        {"nothing to repeat", u"*a", PatternFault::Invalid, u"", Result::Miss},
        {"unclosed brace", u"a{", PatternFault::Invalid, u"", Result::Miss},
        {"brace without least", u"a{,3}", PatternFault::Invalid, u"", Result::Miss},
        {"named group", u"(?<n>a)", PatternFault::Invalid, u"", Result::Miss},
        {"reversed range", u"[z-a]", PatternFault::Invalid, u"", Result::Miss},
        {"escape at the end", u"a\\", PatternFault::Invalid, u"", Result::Miss},
        {"unopened group", u"a)", PatternFault::Invalid, u"", Result::Miss},
        {"bad hex", u"\\xZ1", PatternFault::Invalid, u"", Result::Miss},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        NamePattern pattern(c.pattern);
        EXPECT_EQ(pattern.Fault(), c.fault);
        // Find may be called on a refused pattern and must answer Miss. The empty name in those
        // rows is a real check for the counts: a pattern read as a{0} would match it and give Hit.
        EXPECT_EQ(pattern.Find(c.name), c.expected);
        // None is left out because its text is empty too, which would break the equality below.
        if (c.fault != PatternFault::None) {
            // Refusals say why; an invalid pattern keeps the page's own notice.
            EXPECT_EQ(PatternRefusalText(c.fault).empty(), c.fault == PatternFault::Invalid);
        }
    }
}

// The limits are written out in these sentences and also built into the rows of HostilePatterns,
// such as Nested(100) against Nested(101) and a{1000} against a{1001}. A changed limit needs both
// places changed.
TEST(NamePatternTest, RefusalTexts) {
    EXPECT_EQ(PatternRefusalText(PatternFault::TooLong),
              u"The search pattern is too long: it may have at most 8192 characters.");
    EXPECT_EQ(PatternRefusalText(PatternFault::TooDeep),
              u"The search pattern nests groups and repeats too deeply: at most 100 levels are allowed.");
    EXPECT_EQ(PatternRefusalText(PatternFault::CountTooLarge),
              u"A repeat count in the search pattern is too large: counts up to 1000 are allowed.");
    EXPECT_EQ(PatternRefusalText(PatternFault::TooLarge),
              u"The search pattern is too large once its repeats are spelled out: use smaller repeat counts.");
    EXPECT_EQ(PatternRefusalText(PatternFault::BackReference),
              u"Back-references such as \\1 are not supported in search patterns.");
    EXPECT_EQ(PatternRefusalText(PatternFault::Lookahead),
              u"Lookahead groups (?= and (?! are not supported in search patterns.");
    // None and Invalid both give an empty text, so a caller has to look at the fault to tell a
    // usable pattern from an invalid one.
    EXPECT_TRUE(PatternRefusalText(PatternFault::None).empty());
}

// Ranges and negation have to respect case folding as well as single letters. For [^а-я] against
// ПРИВЕТ, folding must come before the negation is applied, or each capital would count as outside
// the range and the name would be a hit.
TEST(NamePatternTest, CaseIgnoredInEveryScript) {
    struct Case {
        const char16_t* pattern;
        // The names are UTF-16, so the emoji and the Deseret letter take two code units each. The
        // pattern ^.$ hits the emoji only if the dot consumes the whole surrogate pair.
        const char16_t* name;
        Result expected;
    } cases[] = {
        {u"кириллица", u"Кириллица.txt", Result::Hit},
        {u"КИРИЛЛИЦА", u"кириллица", Result::Hit},
        {u"CAFÉ", u"Café.doc", Result::Hit},
        {u"äöü", u"ÄÖÜ", Result::Hit},
        {u"^[а-я]+$", u"ПРИВЕТ", Result::Hit},
        {u"^[А-Я]+$", u"привет", Result::Hit},
        {u"[^а-я]", u"ПРИВЕТ", Result::Miss},
        {u"σοφία", u"ΣΟΦΊΑ", Result::Hit},
        {u"ς", u"Σ", Result::Hit},          // final sigma folds with sigma
        {u"ß", u"\u1E9E", Result::Hit},     // capital sharp s
        {u"k", u"\u212A", Result::Hit},     // the Kelvin sign folds to k, as in the save
        {u"\\u00C9t\\u00C9", u"été", Result::Hit},
        {u"[\\u00C0-\\u00C5]", u"à", Result::Hit},
        {u"^.$", u"\U0001F600", Result::Hit},  // one character, not two halves
        {u"\U00010400", u"\U00010428", Result::Hit},  // Deseret, beyond 16 bits
        {u"txt", u"A.TXT", Result::Hit},
        {u"е", u"ё", Result::Miss},  // another letter, not another case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern) + " / " + Utf16ToUtf8(c.name));
        NamePattern pattern(c.pattern);
        // An unexpected fault ends the test here, since a refused pattern would report Miss and
        // could let the rows that expect Miss pass for the wrong reason.
        ASSERT_EQ(pattern.Fault(), PatternFault::None);
        EXPECT_EQ(pattern.Find(c.name), c.expected);
    }
}

// On ASCII the patterns people write, and the grammar's corners, are read as the standard
// library read them: the same ones are invalid and the rest find the same names.
TEST(NamePatternTest, ReadsAsTheLibraryDid) {
    // No expected result is written beside a pattern, because the library decides at run time.
    // Only patterns that NamePattern supports or calls Invalid belong here: a back-reference or
    // lookahead compiles in the library but is refused by NamePattern, and would fail the check
    // for None below.
    const char16_t* patterns[] = {
        u"txt", u"\\.txt$", u"jpg|png", u"^read", u"^a\\.|^top", u"\\d+\\.jpg", u"[0-9]{3}", u"\\bfoo\\b",
        u"\\Bfoo", u"^IMG_\\d{4}", u"(?:ab)+c", u"a+?b", u"a*?", u"a??", u"a???", u"colou?r", u".",
        u"^$", u"a|", u"|", u"()", u"(?:)", u"[]", u"[^]", u"a**", u"a{2}{3}", u"a{2,}", u"a{2,3}",
        u"[a-]", u"[-a]", u"[a-z-0]", u"[a--]", u"[--0]", u"]", u"}", u"a}", u"\\cA", u"[\\b]", u"\\0",
        u"[[:alpha:]]+", u"[[:DIGIT:]]", u"[[:upper:]]", u"[[.a.]]", u"[[=a=]]", u"[[:foo:]]", u"[[.ab.]]",
        u"[\\d-z]", u"[a-\\d]", u"[\\w-]", u"[\\W]", u"\\S\\s", u"[^\\D]", u"\\x41", u"\\u0042", u"\\q",
        u"^*", u"\\b+", u"a{1,2", u"a{x}", u"(?", u"(?:", u"[[:alpha:]", u"[a", u"x{}", u"{1}",
        u"(a)|b", u"(a|)+b", u"[[]", u"[\\]]", u"\\[", u"\\.", u"a.c", u"^\\w+$", u"[.]", u"[$^]",
    };
    // The empty name exercises patterns that can match nothing, such as ^$ and a*?. Others hold
    // the odd characters the patterns ask for: A]B} for the lone closing brackets, and a real
    // backspace for [\b].
    const char16_t* names[] = {u"",      u"a.txt",  u"README.md", u"IMG_0042.JPG", u"foo bar", u"foobar",
                               u"abc",   u"aab",    u"color",     u"colour",       u"x-y_0",   u"A]B}",
                               u"123",   u"tab\tx", u"[x]",       u"a\bb",         u"top.txt", u"ac"};
    for (const char16_t* text : patterns) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        NamePattern pattern(text);
        // Stays empty when the constructor throws, which is how the checks below learn that the
        // library rejects the pattern.
        std::optional<std::wregex> library;
        try {
            library.emplace(Utf16ToWide(text), std::regex_constants::ECMAScript | std::regex_constants::icase);
        } catch (const std::regex_error&) {
        }
        // Compares validity alone. A pattern refused for another reason passes this line if the
        // library accepts it, and is caught by the check for None after the skip.
        ASSERT_EQ(pattern.Fault() == PatternFault::Invalid, !library.has_value());
        if (!library) continue;
        ASSERT_EQ(pattern.Fault(), PatternFault::None);
        for (const char16_t* name : names) {
            SCOPED_TRACE(Utf16ToUtf8(name));
            // regex_search looks for a match anywhere in the name, so Find must do so too: txt
            // hits a.txt without any anchors. The temporary string is allowed because no match
            // results that point into it are kept.
            EXPECT_EQ(pattern.Find(name) == Result::Hit, std::regex_search(Utf16ToWide(name), *library));
        }
    }
}

TEST(NamePatternTest, StopEndsTheTestOfALongName) {
    // The name below holds no b, so there is no early hit and Find has to follow it to the end,
    // leaving time for a stop to be noticed.
    NamePattern pattern(u"(a|aa)*b");
    const std::u16string name(32767, u'a');
    Job job;
    // A job that has not been stopped must not change the answer, so this runs before the stop
    // request.
    EXPECT_EQ(pattern.Find(name, &job), Result::Miss);
    job.RequestStop();
    // Stopped is distinct from Miss, so a caller does not take a half-tested name for one without
    // a match.
    EXPECT_EQ(pattern.Find(name, &job), Result::Stopped);
    // A short name is tested whole: the stop is the walk's to see between names.
    EXPECT_EQ(pattern.Find(u"aab", &job), Result::Hit);
}

}  // namespace
}  // namespace vanterra
