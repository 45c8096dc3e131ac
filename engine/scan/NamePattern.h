#pragma once
// A file-name search pattern: the ECMAScript regular-expression syntax, matched anywhere in a
// name. It is compiled to an automaton and run over all its states at once, so a name's test
// costs at most the name's length times the automaton's size, whatever the pattern; a
// backtracking engine takes hours on one name for patterns such as (a+)+$ and overflows its
// stack on long ones. Case is ignored in every script, as the save's collision set ignores
// it (FoldCase), for the pattern and the name alike.
//
// What the search will not run is refused with its reason: back-references and lookahead
// (which an automaton cannot follow), and patterns past the limits below, which bound the
// automaton and the parser's nesting. A pattern that is no regular expression at all is
// Invalid, even where it also holds something refused.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/Job.h"

namespace vanterra {

enum class PatternFault {
    None,
    Invalid,        // not a regular expression
    TooLong,        // more than kMaxLength units
    TooDeep,        // groups and repeats nested more than kMaxDepth levels
    CountTooLarge,  // a repeat count past kMaxCount
    TooLarge,       // more than kMaxStates states once the repeats are spelled out
    BackReference,
    Lookahead,
};

// Why the search will not run a pattern with `fault` (any but None and Invalid); empty for those.
std::u16string_view PatternRefusalText(PatternFault fault);

class NamePattern {
public:
    static constexpr std::size_t kMaxLength = 8192;
    static constexpr int kMaxDepth = 100;
    static constexpr std::uint32_t kMaxCount = 1000;
    static constexpr std::size_t kMaxStates = 10000;

    explicit NamePattern(std::u16string_view pattern);

    PatternFault Fault() const { return m_fault; }

    enum class Result { Hit, Miss, Stopped };
    // Whether some part of `name` matches (Miss for a faulty pattern). A stop request of `job`
    // ends the test of a long name early.
    Result Find(std::u16string_view name, const Job* job = nullptr);

    enum class Op : std::uint8_t { Char, Class, Any, Split, Jump, Begin, End, WordBoundary, NotWordBoundary, Match };
    struct State {
        Op op;
        std::uint32_t a = 0;  // Char: the folded code point; Class: its index; Split, Jump: a target
        std::uint32_t b = 0;  // Split: the other target
    };

    struct CharClass {
        std::vector<std::pair<char32_t, char32_t>> ranges;  // sorted, apart, folded images included
        std::uint32_t kinds = 0;     // named classes it holds (\d, [:alpha:], ...), one bit each
        std::uint32_t notKinds = 0;  // named classes whose complement it holds (\D, \W, \S)
        bool negated = false;
        bool Holds(char32_t folded) const;
    };

private:
    // A set of states without repeats, cleared in constant time.
    class StateSet {
    public:
        void Resize(std::size_t states);
        bool Insert(std::uint32_t state);
        void Clear() { m_count = 0; }
        bool Empty() const { return m_count == 0; }
        const std::uint32_t* begin() const { return m_dense.data(); }
        const std::uint32_t* end() const { return m_dense.data() + m_count; }

    private:
        std::vector<std::uint32_t> m_dense;
        std::vector<std::uint32_t> m_sparse;
        std::size_t m_count = 0;
    };

    // Follows `from` through the states that take no character at `pos`; true at Match.
    bool Enter(StateSet& set, std::uint32_t from, std::size_t pos);
    bool Takes(const State& state, char32_t c) const;

    PatternFault m_fault = PatternFault::None;
    std::vector<State> m_states;
    std::vector<CharClass> m_classes;
    bool m_anchored = false;  // every match starts at the name's start

    // Scratch of Find, kept between names.
    std::vector<char32_t> m_name;
    StateSet m_now;
    StateSet m_next;
    std::vector<std::uint32_t> m_stack;
};

}  // namespace vanterra
