/*
 * Compiles a search pattern into a small state machine and tests names against it, ignoring case.
 * The constructor runs Parser, which turns the UTF-16 text into a tree of Nodes and a table of
 * character classes, then Compiler, which lays the tree out as a flat list of states closed by
 * Match. Find folds a name and walks it once, carrying the set of live states from m_now to
 * m_next. A pattern that fails leaves its reason in m_fault, and Find then answers Miss. Find
 * works in buffers of the object, so two threads must not search with one NamePattern at once.
 */
#include "engine/scan/NamePattern.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "engine/base/CaseFoldTable.h"
#include "engine/base/Utf16.h"

namespace vanterra {
namespace {

using Op = NamePattern::Op;
using State = NamePattern::State;
using CharClass = NamePattern::CharClass;

// Marks an open upper bound in Node::max. Counts typed in a pattern are held at kMaxCount, so none
// of them can be mistaken for it.
constexpr std::uint32_t kUnbounded = UINT32_MAX;

// Named classes, as ECMAScript and the standard library's regex traits know them (ASCII).
enum Kind : std::uint32_t {
    // One bit per kind, so a bracket gathers its classes in a single word: [\d\s] becomes kDigit |
    // kSpace, that is 1 | 4 = 5.
    kDigit = 1u << 0,
    kWord = 1u << 1,
    kSpace = 1u << 2,
    kAlpha = 1u << 3,
    kAlnum = 1u << 4,
    kBlank = 1u << 5,
    kControl = 1u << 6,
    kGraph = 1u << 7,
    kPrint = 1u << 8,
    kPunct = 1u << 9,
    kHexDigit = 1u << 10,
};

bool IsAsciiAlpha(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsWordChar(char32_t c) { return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == U'_'; }

// The one kind that reaches past ASCII: it also takes the no-break space 0xA0, the Unicode spaces
// and line separators and the mark 0xFEFF, as \s does in ECMAScript.
bool IsSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool IsLineEnd(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

// Expects exactly one bit. A combination such as kDigit | kSpace meets no case and gives false, so
// callers split a mask into its bits first.
bool HasKind(std::uint32_t kind, char32_t c) {
    switch (kind) {
    case kDigit: return IsAsciiDigit(c);
    case kWord: return IsWordChar(c);
    case kSpace: return IsSpace(c);
    case kAlpha: return IsAsciiAlpha(c);
    case kAlnum: return IsAsciiAlpha(c) || IsAsciiDigit(c);
    case kBlank: return c == U' ' || c == U'\t';
    case kControl: return c < 0x20 || c == 0x7F;
    case kGraph: return c > 0x20 && c < 0x7F;
    case kPrint: return c >= 0x20 && c < 0x7F;
    case kPunct: return c > 0x20 && c < 0x7F && !IsAsciiAlpha(c) && !IsAsciiDigit(c);
    case kHexDigit: return IsAsciiDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
    default: return false;
    }
}

bool AnyKind(std::uint32_t kinds, char32_t c) {
    // rest & (~rest + 1) picks the lowest set bit and rest &= rest - 1 clears it: a mask of 5
    // tests 1, then 4, then ends.
    for (std::uint32_t rest = kinds; rest != 0; rest &= rest - 1)
        if (HasKind(rest & (~rest + 1), c)) return true;
    return false;
}

// The [:name:] classes; case is ignored, so lower and upper hold every letter.
std::optional<std::uint32_t> NamedKind(std::u32string_view name) {
    static constexpr std::pair<std::u32string_view, std::uint32_t> kNames[] = {
        {U"d", kDigit},      {U"w", kWord},      {U"s", kSpace},       {U"alnum", kAlnum}, {U"alpha", kAlpha},
        {U"blank", kBlank},  {U"cntrl", kControl}, {U"digit", kDigit}, {U"graph", kGraph}, {U"lower", kAlpha},
        {U"print", kPrint},  {U"punct", kPunct}, {U"space", kSpace},   {U"upper", kAlpha}, {U"xdigit", kHexDigit},
    };
    // Only A to Z are lowered, which is enough because the table's names are ASCII: [[:Digit:]]
    // reads as [[:digit:]].
    std::u32string lower(name);
    for (char32_t& c : lower)
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    for (const auto& [text, kind] : kNames)
        if (text == lower) return kind;
    return std::nullopt;
}

// Adds lo..hi and what its members fold to, so a folded name character is tested directly.
void AddRange(CharClass& cls, char32_t lo, char32_t hi) {
    // The range is kept as typed, next to the images added below. The list may be unsorted and
    // overlapping until Tidy runs, so a class must pass through AddClass before Holds sees it.
    cls.ranges.emplace_back(lo, hi);
    // The runs are in code point order and do not overlap: those below `lo` are passed over
    // at once, as a class adds a range for each of its items.
    const case_fold::Run* from = std::partition_point(std::begin(case_fold::kRuns), std::end(case_fold::kRuns),
                                                      [lo](const case_fold::Run& run) { return run.last < lo; });
    for (const case_fold::Run& run : std::span(from, std::end(case_fold::kRuns))) {
        if (run.first > hi) break;
        std::uint32_t cp = std::max<std::uint32_t>(run.first, lo);
        // Moves cp up to the next member of the run. With a run from 0x100, stride 2 and lo 0x101,
        // the offset is 1 and the step (2 - 1) % 2 = 1, giving 0x102. The outer modulo makes the
        // step 0 when cp is a member already.
        cp += (run.stride - (cp - run.first) % run.stride) % run.stride;
        for (; cp <= run.last && cp <= hi; cp += run.stride) {
            const auto folded = static_cast<char32_t>(static_cast<std::int64_t>(cp) + run.delta);
            // Images inside the range are held already: a wide range would list thousands.
            if (folded < lo || folded > hi) cls.ranges.emplace_back(folded, folded);
        }
    }
}

// Sorts the ranges and joins those that overlap or touch, which the binary search in Holds relies
// on. From a-c, d-f and e-e comes a-f: d is c + 1, and e-e lies inside, which is why the larger
// end is kept.
void Tidy(CharClass& cls) {
    std::sort(cls.ranges.begin(), cls.ranges.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (const auto& r : cls.ranges) {
        if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
        else merged.push_back(r);
    }
    cls.ranges = std::move(merged);
}

// One piece of the parsed pattern. `parts` holds the sequence of a Concat, the branches of an
// Alternation or the single operand of a Repeat. A Concat without parts matches the empty string,
// as the right side of "a|" does.
struct Node {
    enum class Kind { Empty, Char, Class, Any, Begin, End, WordBoundary, NotWordBoundary, Concat, Alternation, Repeat };
    Kind kind = Kind::Empty;
    std::uint32_t value = 0;  // Char: the folded code point; Class: its index
    // Used by Repeat only: the least and the greatest number of copies, with kUnbounded in `max`
    // for an open end.
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::vector<Node> parts;
};

// Reads the pattern as the standard library's ECMAScript grammar reads it, so what it takes
// for invalid stays invalid, with its nesting bounded by kMaxDepth.
class Parser {
public:
    // Keeps a reference to `classes`, which must outlive the parser. Class nodes carry an index
    // into it, so its entries must keep their order.
    Parser(std::u16string_view pattern, std::vector<CharClass>& classes) : m_classes(classes) {
        // Code points as typed: ranges and escapes need them unfolded. An unpaired surrogate
        // is itself, as in names.
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const char16_t u = pattern[i];
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The ++i inside consumes the low half.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < pattern.size() && pattern[i + 1] >= 0xDC00 && pattern[i + 1] <= 0xDFFF)
                m_text.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (pattern[++i] - 0xDC00));
            else m_text.push_back(u);
        }
    }

    // The tree, or the first fault: an invalid pattern outweighs a refused one.
    std::optional<Node> Parse(PatternFault& fault) {
        Node root;
        // Disjunction stops at a ")" it did not open, so the AtEnd test is what makes "a)"
        // invalid.
        const bool parsed = Disjunction(root) && AtEnd();
        if (!parsed && m_fault == PatternFault::None) m_fault = PatternFault::Invalid;
        // A fault ends the parse where it occurs, while a refusal lets it run on, so a later
        // syntax error wins: "(a)\1(" is reported as Invalid, not as BackReference.
        fault = m_fault != PatternFault::None ? m_fault : m_refusal;
        if (fault != PatternFault::None) return std::nullopt;
        return root;
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    // Gives 0 past the end, which a NUL character in the pattern gives too; where the difference
    // matters, callers ask AtEnd as well.
    char32_t Peek(std::size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : 0; }
    bool Take(char32_t c) {
        if (AtEnd() || m_text[m_at] != c) return false;
        ++m_at;
        return true;
    }
    // Returns false so that a rule can end with "return Invalid()". A fault set earlier is kept.
    bool Invalid() {
        if (m_fault == PatternFault::None) m_fault = PatternFault::Invalid;
        return false;
    }
    void Refuse(PatternFault why) {
        if (m_refusal == PatternFault::None) m_refusal = why;
    }
    // Enters one more level; false (the parse ends) past kMaxDepth.
    bool Deeper() {
        // On failure the raised count is left as it is, since the whole parse ends. On success the
        // caller has to bring the count back down.
        if (++m_depth <= NamePattern::kMaxDepth) return true;
        m_fault = PatternFault::TooDeep;
        return false;
    }

    bool Disjunction(Node& out) {
        Node first;
        if (!Alternative(first)) return false;
        // A single alternative is handed up without an Alternation node around it, which also lets
        // StartsAnchored look into groups.
        if (Peek() != U'|' || AtEnd()) {
            out = std::move(first);
            return true;
        }
        out.kind = Node::Kind::Alternation;
        out.parts.push_back(std::move(first));
        while (Take(U'|')) {
            Node next;
            if (!Alternative(next)) return false;
            out.parts.push_back(std::move(next));
        }
        return true;
    }

    bool Alternative(Node& out) {
        out.kind = Node::Kind::Concat;
        // An empty alternative is allowed and leaves a Concat without parts. The closing ")" is
        // left for Group or the lookahead branch to take.
        while (!AtEnd() && Peek() != U'|' && Peek() != U')') {
            Node term;
            bool assertion = false;
            if (!Assertion(term, assertion)) return false;
            if (!assertion && !Atom(term)) return false;
            // Assertions skip the quantifier step. In "^*" the star is therefore met on the next
            // turn, where Atom rejects it.
            if (!assertion) {
                // Quantifiers may be stacked, and each one wraps the term in another Repeat and
                // goes one level deeper: "a**" uses two levels. The depth is restored after the
                // term, so quantified terms side by side do not add up.
                const int depth = m_depth;
                while (true) {
                    std::optional<bool> quantified = Quantifier(term);
                    if (!quantified) return false;
                    if (!*quantified) break;
                }
                m_depth = depth;
            }
            out.parts.push_back(std::move(term));
        }
        return true;
    }

    // ^ $ \b \B and lookahead, which take no quantifier; `found` tells whether one was taken.
    bool Assertion(Node& out, bool& found) {
        if (Take(U'^')) out.kind = Node::Kind::Begin;
        else if (Take(U'$')) out.kind = Node::Kind::End;
        else if (Peek() == U'\\' && (Peek(1) == U'b' || Peek(1) == U'B')) {
            out.kind = Peek(1) == U'b' ? Node::Kind::WordBoundary : Node::Kind::NotWordBoundary;
            m_at += 2;
        } else if (Peek() == U'(' && Peek(1) == U'?' && (Peek(2) == U'=' || Peek(2) == U'!')) {
            m_at += 3;
            if (!Deeper()) return false;
            // The body is parsed in full although it is thrown away, so that a syntax error inside
            // is found and its groups are numbered.
            Node inner;
            if (!Disjunction(inner)) return false;
            if (!Take(U')')) return Invalid();
            --m_depth;
            Refuse(PatternFault::Lookahead);
        } else {
            return true;
        }
        found = true;
        return true;
    }

    bool Atom(Node& out) {
        const char32_t c = Peek();
        switch (c) {
        case U'*':
        case U'+':
        case U'?':
        // "{" cannot stand for itself here, whereas "}" and "]" outside a bracket fall to the
        // default and are plain characters.
        case U'{': return Invalid();  // nothing to repeat
        case U'.':
            ++m_at;
            out.kind = Node::Kind::Any;
            return true;
        case U'(': return Group(out);
        case U'[': return Bracket(out);
        case U'\\': return Escape(out);
        default:
            ++m_at;
            out.kind = Node::Kind::Char;
            // Folded once here, as Find folds the names, so that matching is a plain comparison of
            // code points.
            out.value = FoldCodePoint(c);
            return true;
        }
    }

    bool Group(Node& out) {
        ++m_at;
        bool capturing = true;
        if (Take(U'?')) {
            // "(?=" and "(?!" have been taken by Assertion before this point, so only "(?:" is
            // left as valid.
            if (!Take(U':')) return Invalid();
            capturing = false;
        }
        if (!Deeper()) return false;
        // Groups are numbered by their opening parenthesis. m_open lists those not closed yet,
        // which Escape needs to judge a back-reference.
        if (capturing) m_open.push_back(++m_groups);
        // The content goes straight into `out`: a group leaves no node of its own, as matching
        // does not report captures.
        if (!Disjunction(out)) return false;
        if (!Take(U')')) return Invalid();
        if (capturing) m_open.pop_back();
        --m_depth;
        return true;
    }

    bool Escape(Node& out) {
        ++m_at;
        if (AtEnd()) return Invalid();
        const char32_t c = Peek();
        // Reads all the digits, so "\12" means group 12 and is invalid after a single group.
        // "(a)\1" is refused as unsupported, while in "(a\1)" group 1 is still open and the
        // pattern is invalid. The cap keeps a long run of digits from wrapping round to a small
        // index.
        if (IsAsciiDigit(c) && c != U'0') {
            std::uint64_t index = 0;
            while (IsAsciiDigit(Peek()) && !AtEnd()) index = std::min<std::uint64_t>(index * 10 + (m_text[m_at++] - U'0'), UINT32_MAX);
            // As the standard library: a reference to a group not yet seen, or still open, is invalid.
            if (index > m_groups || std::find(m_open.begin(), m_open.end(), index) != m_open.end()) return Invalid();
            Refuse(PatternFault::BackReference);
            out.kind = Node::Kind::Empty;
            return true;
        }
        std::optional<std::uint32_t> kind;
        bool negated = false;
        std::optional<char32_t> single;
        if (!EscapeBody(single, kind, negated, false)) return false;
        if (single) {
            out.kind = Node::Kind::Char;
            out.value = FoldCodePoint(*single);
            return true;
        }
        CharClass cls;
        (negated ? cls.notKinds : cls.kinds) = *kind;
        return AddClass(out, std::move(cls));
    }

    // The escape after "\": one character, or a named class (\d \D \s \S \w \W). Inside a
    // bracket \b is a backspace; outside the caller has taken \b and \B as assertions.
    bool EscapeBody(std::optional<char32_t>& single, std::optional<std::uint32_t>& kind, bool& negated, bool inBracket) {
        // The caller has made sure that a character follows the backslash. On success exactly one
        // of `single` and `kind` is set, and Escape and BracketItem rely on that.
        const char32_t c = m_text[m_at++];
        switch (c) {
        case U'0': single = 0; return true;
        case U'b': single = 0x08; return true;
        case U'f': single = 0x0C; return true;
        case U'n': single = 0x0A; return true;
        case U'r': single = 0x0D; return true;
        case U't': single = 0x09; return true;
        case U'v': single = 0x0B; return true;
        case U'd': case U'D': kind = kDigit; negated = c == U'D'; return true;
        case U's': case U'S': kind = kSpace; negated = c == U'S'; return true;
        case U'w': case U'W': kind = kWord; negated = c == U'W'; return true;
        case U'c':
            // The standard library reads \cX as X itself, not as a control character; names
            // hold no control characters, so its reading is kept.
            if (AtEnd()) return Invalid();
            single = m_text[m_at++];
            return true;
        case U'x':
        case U'u': {
            char32_t value = 0;
            for (int i = 0; i < (c == U'x' ? 2 : 4); ++i) {
                const char32_t h = Peek();
                if (AtEnd() || !HasKind(kHexDigit, h)) return Invalid();
                // h | 0x20 turns A to F into a to f. For \x4A the value goes 4, then 4 * 16 + 10 =
                // 74, the letter J.
                value = value * 16 + (IsAsciiDigit(h) ? h - U'0' : (h | 0x20) - U'a' + 10);
                ++m_at;
            }
            single = value;
            return true;
        }
        default:
            // Inside a bracket \B and back-references are no characters.
            if (inBracket && (c == U'B' || IsAsciiDigit(c))) return Invalid();
            // Any other character stands for itself, letters included. Outside a bracket digits
            // from 1 up do not come here, as Escape handles them first.
            single = c;
            return true;
        }
    }

    bool AddClass(Node& out, CharClass cls) {
        // Classes are tidied here, the one place where they enter the table.
        Tidy(cls);
        out.kind = Node::Kind::Class;
        out.value = static_cast<std::uint32_t>(m_classes.size());
        m_classes.push_back(std::move(cls));
        return true;
    }

    // A collating element ([.x.]) may start a range but not end one; an equivalence class
    // ([=x=]) does neither, as a named class.
    enum class Item { End, Dash, Char, Class, Collating, Equivalent };
    // One item inside a bracket; `single` or `kind` describe it.
    bool BracketItem(Item& item, char32_t& single, std::uint32_t& kind, bool& negated) {
        if (AtEnd()) return Invalid();
        const char32_t c = m_text[m_at++];
        // Cleared for each item, because only the escapes \D, \S and \W set it and the caller
        // passes the same variable every time.
        negated = false;
        if (c == U']') item = Item::End;
        else if (c == U'-') item = Item::Dash;
        else if (c == U'[' && (Peek() == U':' || Peek() == U'.' || Peek() == U'=') && !AtEnd()) {
            const char32_t mark = m_text[m_at++];
            const std::size_t from = m_at;
            while (m_at + 1 < m_text.size() && !(m_text[m_at] == mark && m_text[m_at + 1] == U']')) ++m_at;
            // The search above stops at the mark followed by "]". Reaching the last character
            // without it means the element was not closed.
            if (m_at + 1 >= m_text.size()) return Invalid();
            const std::u32string_view name(m_text.data() + from, m_at - from);
            m_at += 2;
            if (mark == U':') {
                const std::optional<std::uint32_t> named = NamedKind(name);
                if (!named) return Invalid();
                item = Item::Class;
                kind = *named;
            } else {
                // Of one character: that character; named elements are not taken.
                if (name.size() != 1) return Invalid();
                item = mark == U'.' ? Item::Collating : Item::Equivalent;
                single = name[0];
            }
        } else if (c == U'\\') {
            if (AtEnd()) return Invalid();
            std::optional<char32_t> one;
            std::optional<std::uint32_t> named;
            if (!EscapeBody(one, named, negated, true)) return false;
            item = one ? Item::Char : Item::Class;
            if (one) single = *one;
            else kind = *named;
        } else {
            item = Item::Char;
            single = c;
        }
        return true;
    }

    bool Bracket(Node& out) {
        ++m_at;
        CharClass cls;
        // An empty bracket is valid: "[]" ends at its first item and takes nothing, and "[^]"
        // takes any character, line ends included.
        cls.negated = Take(U'^');
        // A character that may still start a range, held until what follows it is known.
        bool held = false;
        char32_t last = 0;
        bool lastIsClass = false;
        auto hold = [&](char32_t c) {
            // The character held so far turned out not to start a range, so it is added alone
            // before the new one takes its place.
            if (held) AddRange(cls, last, last);
            held = true;
            last = c;
            lastIsClass = false;
        };
        Item item;
        char32_t single = 0;
        std::uint32_t kind = 0;
        bool negated = false;
        if (!BracketItem(item, single, kind, negated)) return false;
        // The first item is read apart because a dash there is a plain character, and one that may
        // start a range: "[--/]" covers "-" to "/".
        if (item == Item::Char || item == Item::Collating || item == Item::Dash) {
            hold(item == Item::Dash ? U'-' : single);
            if (!BracketItem(item, single, kind, negated)) return false;
        }
        // In "[a-cx]" the a is held, the dash reads c and adds a-c, and x is then held and added
        // after the loop. In "[a-c-e]" nothing is held after a-c, so the second dash is itself,
        // followed by e.
        while (item != Item::End) {
            if (item == Item::Char || item == Item::Collating) {
                hold(single);
            } else if (item == Item::Class || item == Item::Equivalent) {
                if (held) AddRange(cls, last, last);
                held = false;
                if (item == Item::Equivalent) AddRange(cls, single, single);
                else (negated ? cls.notKinds : cls.kinds) |= kind;
                lastIsClass = true;
            } else if (Peek() == U']' && !AtEnd()) {
                hold(U'-');  // a dash before the end is itself
            } else if (lastIsClass) {
                // A named class cannot start a range: "[\w-a]" is invalid, though "[\w-]" is fine
                // because its dash stands before the end.
                return Invalid();
            } else if (held) {
                Item end;
                char32_t to = 0;
                if (!BracketItem(end, to, kind, negated)) return false;
                if (end == Item::Dash) to = U'-';
                else if (end != Item::Char) return Invalid();
                // Compared as typed, before folding: "[z-a]" is invalid.
                if (to < last) return Invalid();
                AddRange(cls, last, to);
                held = false;
            } else {
                hold(U'-');  // after a range a dash is itself
            }
            if (!BracketItem(item, single, kind, negated)) return false;
        }
        // The last character is still held when the bracket closes; without this "[abc]" would
        // lose its c.
        if (held) AddRange(cls, last, last);
        return AddClass(out, std::move(cls));
    }

    // nullopt when the pattern ends here (invalid); false when no quantifier follows.
    std::optional<bool> Quantifier(Node& term) {
        std::uint32_t min = 0;
        std::uint32_t max = kUnbounded;
        if (Take(U'*')) {
        } else if (Take(U'+')) {
            min = 1;
        } else if (Take(U'?')) {
            max = 1;
        } else if (Take(U'{')) {
            std::uint64_t least = 0;
            if (!Count(least)) return std::nullopt;
            // "{3}" keeps most equal to least, "{3,}" leaves the end open and "{3,2}" is invalid.
            // A missing first number, as in "{,3}", is rejected by Count.
            std::uint64_t most = least;
            bool open = false;
            if (Take(U',')) {
                if (!AtEnd() && IsAsciiDigit(Peek())) Count(most);
                else open = true;
            }
            if (!Take(U'}') || (!open && least > most)) {
                Invalid();
                return std::nullopt;
            }
            // Counts past the limit would spell out too large an automaton anyway; saying so
            // is clearer than the size.
            if (least > NamePattern::kMaxCount || (!open && most > NamePattern::kMaxCount))
                Refuse(PatternFault::CountTooLarge);
            // The clamped counts only let the parse go on in search of syntax errors. A refused
            // pattern is not compiled.
            min = static_cast<std::uint32_t>(std::min<std::uint64_t>(least, NamePattern::kMaxCount));
            max = open ? kUnbounded : static_cast<std::uint32_t>(std::min<std::uint64_t>(most, NamePattern::kMaxCount));
        } else {
            return false;
        }
        Take(U'?');  // lazy: no matter for whether a name matches
        if (!Deeper()) return std::nullopt;
        Node repeat;
        repeat.kind = Node::Kind::Repeat;
        repeat.min = min;
        repeat.max = max;
        repeat.parts.push_back(std::move(term));
        term = std::move(repeat);
        return true;
    }

    // Digits, kept exact up to 2^40 and held there beyond.
    bool Count(std::uint64_t& value) {
        if (AtEnd() || !IsAsciiDigit(Peek())) return Invalid();
        value = 0;
        while (!AtEnd() && IsAsciiDigit(Peek())) value = std::min<std::uint64_t>(value * 10 + (m_text[m_at++] - U'0'), 1ull << 40);
        return true;
    }

    std::vector<CharClass>& m_classes;
    std::u32string m_text;
    std::size_t m_at = 0;
    int m_depth = 0;
    std::uint32_t m_groups = 0;
    std::vector<std::uint32_t> m_open;
    PatternFault m_fault = PatternFault::None;
    PatternFault m_refusal = PatternFault::None;
};

// Lays the tree out as states; false once past kMaxStates (repeats spelled out multiply).
class Compiler {
public:
    explicit Compiler(std::vector<State>& states) : m_states(states) {}

    // Writes the states of `node` at the end of the list. Whatever follows starts at the next
    // index, so a state that needs no jump simply continues at its index + 1.
    bool Emit(const Node& node) {
        // Visits are counted besides states, because an empty part adds no state:
        // "((){1000}){1000}" would otherwise run through a million copies without reaching the
        // state limit.
        if (++m_work > 2 * NamePattern::kMaxStates || m_states.size() > NamePattern::kMaxStates) return false;
        switch (node.kind) {
        case Node::Kind::Empty: return true;
        case Node::Kind::Char: return Add({Op::Char, node.value});
        case Node::Kind::Class: return Add({Op::Class, node.value});
        case Node::Kind::Any: return Add({Op::Any});
        case Node::Kind::Begin: return Add({Op::Begin});
        case Node::Kind::End: return Add({Op::End});
        case Node::Kind::WordBoundary: return Add({Op::WordBoundary});
        case Node::Kind::NotWordBoundary: return Add({Op::NotWordBoundary});
        case Node::Kind::Concat:
            for (const Node& part : node.parts)
                if (!Emit(part)) return false;
            return true;
        // "a|b" becomes 0 Split(1, 3), 1 Char a, 2 Jump 4, 3 Char b, with the next state at 4. The
        // targets lie ahead and are filled in once known. Indexes are kept rather than references,
        // as the list may move when it grows.
        case Node::Kind::Alternation: {
            std::vector<std::size_t> jumps;
            for (std::size_t i = 0; i < node.parts.size(); ++i) {
                const std::size_t split = m_states.size();
                const bool last = i + 1 == node.parts.size();
                if (!last && !Add({Op::Split})) return false;
                if (!Emit(node.parts[i])) return false;
                if (!last) {
                    jumps.push_back(m_states.size());
                    if (!Add({Op::Jump})) return false;
                    m_states[split].a = static_cast<std::uint32_t>(split + 1);
                    m_states[split].b = Here();
                }
            }
            for (const std::size_t jump : jumps) m_states[jump].a = Here();
            return true;
        }
        case Node::Kind::Repeat: return Repeat(node.parts[0], node.min, node.max);
        }
        return false;
    }

private:
    bool Repeat(const Node& part, std::uint32_t min, std::uint32_t max) {
        if (max == kUnbounded) {
            // x{n,}: n - 1 copies, then x and a way back to it; x*: a way round x.
            for (std::uint32_t i = 1; i < min; ++i)
                if (!Emit(part)) return false;
            // "x+" becomes 0 x, 1 Split(0, 2), and "x{3,}" puts two more copies of x in front.
            if (min > 0) {
                const std::uint32_t loop = Here();
                if (!Emit(part) || !Add({Op::Split, loop})) return false;
                m_states.back().b = Here();
                return true;
            }
            // "x*" becomes 0 Split(1, 3), 1 x, 2 Jump 0, with the next state at 3.
            const std::size_t split = m_states.size();
            if (!Add({Op::Split, static_cast<std::uint32_t>(split + 1)}) || !Emit(part) ||
                !Add({Op::Jump, static_cast<std::uint32_t>(split)}))
                return false;
            m_states[split].b = Here();
            return true;
        }
        for (std::uint32_t i = 0; i < min; ++i)
            if (!Emit(part)) return false;
        // Each optional copy may be skipped to the end.
        std::vector<std::size_t> skips;
        // "x{1,3}" becomes 0 x, 1 Split(2, 5), 2 x, 3 Split(4, 5), 4 x, so both splits can leave
        // for 5. "x{0}" writes nothing.
        for (std::uint32_t i = min; i < max; ++i) {
            skips.push_back(m_states.size());
            if (!Add({Op::Split, static_cast<std::uint32_t>(m_states.size() + 1)}) || !Emit(part)) return false;
        }
        for (const std::size_t skip : skips) m_states[skip].b = Here();
        return true;
    }

    bool Add(State state) {
        if (m_states.size() >= NamePattern::kMaxStates) return false;
        m_states.push_back(state);
        return true;
    }
    std::uint32_t Here() const { return static_cast<std::uint32_t>(m_states.size()); }

    std::vector<State>& m_states;
    // Number of Emit calls so far.
    std::size_t m_work = 0;
};

// True only when each match must begin with "^". It looks down the first parts of sequences, so
// "(^a)b" counts but "^a|b" does not. "^a|^b" gives false as well, which merely makes Find try
// more start positions.
bool StartsAnchored(const Node& root) {
    const Node* first = &root;
    while (first->kind == Node::Kind::Concat && !first->parts.empty()) first = &first->parts.front();
    return first->kind == Node::Kind::Begin;
}

}  // namespace

// The numbers are typed into the texts, so they have to be kept in step with the limits of
// NamePattern. Invalid has no text here and gives an empty view, as None does.
std::u16string_view PatternRefusalText(PatternFault fault) {
    switch (fault) {
    case PatternFault::TooLong: return u"The search pattern is too long: it may have at most 8192 characters.";
    case PatternFault::TooDeep:
        return u"The search pattern nests groups and repeats too deeply: at most 100 levels are allowed.";
    case PatternFault::CountTooLarge:
        return u"A repeat count in the search pattern is too large: counts up to 1000 are allowed.";
    case PatternFault::TooLarge:
        return u"The search pattern is too large once its repeats are spelled out: use smaller repeat counts.";
    case PatternFault::BackReference: return u"Back-references such as \\1 are not supported in search patterns.";
    case PatternFault::Lookahead: return u"Lookahead groups (?= and (?! are not supported in search patterns.";
    case PatternFault::None:
    case PatternFault::Invalid: break;
    }
    return {};
}

bool NamePattern::CharClass::Holds(char32_t folded) const {
    // Finds the last range starting at or before the character, the only one that can hold it once
    // the ranges are sorted and disjoint.
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), folded,
                                        [](char32_t c, const std::pair<char32_t, char32_t>& r) { return c < r.first; });
    bool in = after != ranges.begin() && folded <= std::prev(after)->second;
    if (!in && kinds != 0) in = AnyKind(kinds, folded);
    if (!in && notKinds != 0) {
        // Being outside any one of these kinds is enough: [\D\S] takes "5", which is a digit but
        // no space. AnyKind cannot answer this, as it tells whether some kind holds.
        for (std::uint32_t rest = notKinds; rest != 0 && !in; rest &= rest - 1) in = !HasKind(rest & (~rest + 1), folded);
    }
    return in != negated;
}

NamePattern::NamePattern(std::u16string_view pattern) {
    // Counts UTF-16 units, so a character above 0xFFFF uses two. The test comes before any
    // parsing.
    if (pattern.size() > kMaxLength) {
        m_fault = PatternFault::TooLong;
        return;
    }
    Parser parser(pattern, m_classes);
    const std::optional<Node> root = parser.Parse(m_fault);
    if (!root) return;
    Compiler compiler(m_states);
    // A full list is refused too, which leaves room for the Match state added below.
    if (!compiler.Emit(*root) || m_states.size() >= kMaxStates) {
        m_fault = PatternFault::TooLarge;
        m_states.clear();
        return;
    }
    m_states.push_back({Op::Match});
    m_anchored = StartsAnchored(*root);
    // Sized after Match is added, because the sets are indexed by state number.
    m_now.Resize(m_states.size());
    m_next.Resize(m_states.size());
}

void NamePattern::StateSet::Resize(std::size_t states) {
    m_dense.assign(states, 0);
    m_sparse.assign(states, 0);
    m_count = 0;
}

bool NamePattern::StateSet::Insert(std::uint32_t state) {
    // A set in two arrays: m_dense lists the members in order of entry and m_sparse tells each
    // state's slot there. An old slot is believed only if it lies below m_count and names this
    // state, so the arrays need no wiping when the count returns to 0.
    const std::uint32_t slot = m_sparse[state];
    if (slot < m_count && m_dense[slot] == state) return false;
    m_sparse[state] = static_cast<std::uint32_t>(m_count);
    m_dense[m_count++] = state;
    return true;
}

// Adds `from` and all states reachable from it without taking a character, and returns true as
// soon as Match is reached. Calls on one set must share the same `pos` until it is cleared,
// because states already inside are not followed again.
bool NamePattern::Enter(StateSet& set, std::uint32_t from, std::size_t pos) {
    m_stack.clear();
    m_stack.push_back(from);
    while (!m_stack.empty()) {
        const std::uint32_t at = m_stack.back();
        m_stack.pop_back();
        // This also ends loops that take no character, such as the one in "(a*)*".
        if (!set.Insert(at)) continue;
        const State& state = m_states[at];
        switch (state.op) {
        case Op::Match: return true;
        case Op::Jump: m_stack.push_back(state.a); break;
        case Op::Split:
            m_stack.push_back(state.b);
            m_stack.push_back(state.a);
            break;
        case Op::Begin:
            // A failed assertion stays in the set but leads nowhere, as Takes refuses it. There is
            // always a state at + 1, since Match closes the list.
            if (pos == 0) m_stack.push_back(at + 1);
            break;
        case Op::End:
            if (pos == m_name.size()) m_stack.push_back(at + 1);
            break;
        case Op::WordBoundary:
        case Op::NotWordBoundary: {
            // Both ends of the name count as non-word, so in "ab" the boundaries are at 0 and 2.
            const bool before = pos > 0 && IsWordChar(m_name[pos - 1]);
            const bool after = pos < m_name.size() && IsWordChar(m_name[pos]);
            if ((before != after) == (state.op == Op::WordBoundary)) m_stack.push_back(at + 1);
            break;
        }
        default: break;  // takes a character: waits in the set for the next one
        }
    }
    return false;
}

bool NamePattern::Takes(const State& state, char32_t c) const {
    switch (state.op) {
    case Op::Char: return state.a == c;
    case Op::Class: return m_classes[state.a].Holds(c);
    case Op::Any: return !IsLineEnd(c);
    default: return false;
    }
}

// Looks for a match anywhere in the name. With "b" against "ab", state 0 is alive at position 0
// but does not take a; it is entered again at 1, takes b and reaches Match. A state joins a set at
// most once per position, so the work grows with name length times state count.
NamePattern::Result NamePattern::Find(std::u16string_view name, const Job* job) {
    if (m_fault != PatternFault::None) return Result::Miss;
    m_name.clear();
    for (std::size_t i = 0; i < name.size();) m_name.push_back(NextFoldedCodePoint(name, i));
    // A stop request is looked at every so many characters: a name's test stays short however
    // long the name and the pattern are.
    constexpr std::size_t kStopCheck = 256;
    m_now.Clear();
    for (std::size_t pos = 0;; ++pos) {
        if (!m_anchored || pos == 0) {
            // Starts a new attempt at this position beside those under way. It comes before the
            // end test so that "$" or an empty pattern can still match at the end of the name.
            if (Enter(m_now, 0, pos)) return Result::Hit;
        }
        // The set can be empty here only for an anchored pattern, whose single attempt has then
        // died out.
        if (pos == m_name.size() || m_now.Empty()) return Result::Miss;
        // The first look comes at position 255, so names of up to 255 characters are finished
        // without one. `job` may be null.
        if (job && pos % kStopCheck == kStopCheck - 1 && job->StopRequested()) return Result::Stopped;
        const char32_t c = m_name[pos];
        m_next.Clear();
        for (const std::uint32_t at : m_now) {
            // The successors belong to the next position, hence pos + 1 for the assertions behind
            // this character.
            if (Takes(m_states[at], c) && Enter(m_next, at + 1, pos + 1)) return Result::Hit;
        }
        std::swap(m_now, m_next);
    }
}

}  // namespace vanterra
