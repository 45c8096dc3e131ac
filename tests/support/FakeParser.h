#pragma once
// A file system the program does not ship, registered only in tests: a few entries in a table,
// one folder with a sub-folder, one deleted file. It shows that a file system plugs into the
// scan page, the walks and engine-probe through its registry row alone. Its page traits differ
// from NTFS's wherever they can, so a page that ignored them would show it; it saves as NTFS does.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/fs/LinkedChildren.h"
#include "engine/fs/ParserRegistry.h"
#include "engine/fs/VolumeParser.h"

namespace vanterra::test {

class FakeParser final : public VolumeParser {
public:
    struct Entry {
        std::u16string name;
        bool folder = false;
        bool deleted = false;
        std::int64_t firstChild = -1;
        std::int64_t nextSibling = -1;
        std::string bytes;
        bool device = false;  // neither a folder nor a file
        bool record = true;   // false: an unused slot
    };

    static constexpr char16_t kName[] = u"fakefs";
    static constexpr char16_t kDone[] = u"fake done..";

    // Docs/{a.txt, gone.txt (deleted), Sub/{b.txt}}, top.txt.
    FakeParser() {
        m_entries = {
            {u"Docs", true, false, 1, 5, ""},          {u"a.txt", false, false, -1, 2, "alpha"},
            {u"gone.txt", false, true, -1, 3, "was"},  {u"Sub", true, false, 4, -1, ""},
            {u"b.txt", false, false, -1, -1, "beta"},  {u"top.txt", false, false, -1, -1, "top"},
        };
    }

    // Any link table: keys are indices, -1 ends a chain; `topLevel` in tree order.
    FakeParser(std::vector<Entry> entries, std::vector<std::int64_t> topLevel)
        : m_entries(std::move(entries)), m_topLevel(std::move(topLevel)) {}

    const ParserTraits& Traits() const override { return m_traits; }

    ScanOutcome Scan(ScanMode, readWriteInterface* reader, std::u16string_view rootName) override {
        Init(reader, rootName);
        SetStatus(u"fake scanning...");
        ProgressRange(static_cast<std::int64_t>(m_entries.size()));
        for (const std::int64_t key : TopLevelKeys()) {
            if (!Continue()) break;
            if (m_beforeEntry) m_beforeEntry();
            const Entry& e = m_entries[static_cast<std::size_t>(key)];
            InsertTopLevel(e.name, e.folder, key, e.deleted);
            ProgressPosition(key + 1);
        }
        ScanOutcome outcome = ScanOutcome::CommonEnd(EndResult(), false, BoxStyle::Plain, kDone);
        outcome.steps.insert(outcome.steps.begin() + 1, EndStep{EndStep::Kind::ExpandRoot, BoxStyle::Titled, u""});
        return outcome;
    }
    CandidateResult FindCandidates(readWriteInterface*, std::int32_t maximum) override {
        m_searchedMost = maximum;
        return m_candidates;
    }
    ScanOutcome Rebuild(const AdvancedChoice&, std::u16string_view) override { return {}; }

    std::vector<std::int64_t> TopLevelKeys() const override { return m_topLevel; }
    bool IsRecord(std::int64_t key) const override {
        return key >= 0 && key < static_cast<std::int64_t>(m_entries.size()) &&
               m_entries[static_cast<std::size_t>(key)].record;
    }
    std::vector<std::int64_t> Children(std::int64_t key) const override {
        if (!IsRecord(key)) return {};
        return LinkedChildren(key, At(key).firstChild, static_cast<std::int64_t>(m_entries.size()),
                              [this](std::int64_t k) { return At(k).nextSibling; });
    }
    std::u16string Name(std::int64_t key) const override {
        if (m_beforeName) m_beforeName();
        return At(key).name;
    }
    bool IsFolder(std::int64_t key) const override { return At(key).folder; }
    bool IsDeleted(std::int64_t key) const override { return At(key).deleted; }
    bool IsFile(std::int64_t key) const override { return !At(key).folder && !At(key).device; }
    EntryColumnTexts GetTimesText(std::int64_t) const override {
        return {u"01/02/2020  10:00 AM", u"01/02/2020  10:00 AM", u"01/02/2020  10:00 AM", u"A"};
    }
    std::int64_t Size(std::int64_t key) const override { return static_cast<std::int64_t>(At(key).bytes.size()); }
    std::u16string GetSizeText(std::int64_t key) const override {
        return std::u16string(u"size ") + static_cast<char16_t>(u'0' + Size(key));
    }
    bool FileLayoutOf(std::int64_t key, FileLayout& layout) const override {
        layout.name = At(key).name;
        const std::string& bytes = At(key).bytes;
        layout.recordedSize = static_cast<std::int64_t>(bytes.size());
        layout.resident = true;
        layout.residentBytes.assign(bytes.begin(), bytes.end());
        return true;
    }
    void Rename(std::int64_t key, std::u16string name) override {
        if (IsRecord(key)) m_entries[static_cast<std::size_t>(key)].name = std::move(name);
    }

    // Tests give the fake another file system's search, recycle or advanced row.
    ParserTraits m_traits{
        .selectedStatus = u"fake partition selected....",
        .expansionList = ExpansionList::ClearWhenChildren,
        .childCheck = ChildCheck::Clear,
        .dumpedBox = DumpedBox::Shown,
        .modeRuns = {ModeRun::Standard, ModeRun::None, ModeRun::Deep},
        .search = kPlainTraits.search,
        .recycle = kPlainTraits.recycle,
        .advanced = kPlainTraits.advanced,
        .saveSizeText = kPlainTraits.saveSizeText,
        .saveCount = kPlainTraits.saveCount,
    };
    // What the candidate search finds, and the most it was asked for.
    CandidateResult m_candidates;
    std::int32_t m_searchedMost = 0;
    // Runs before each name is read (tests hold a search there).
    std::function<void()> m_beforeName;
    // Runs before each top-level entry is inserted (tests pause or stop the scan there).
    std::function<void()> m_beforeEntry;

private:
    const Entry& At(std::int64_t key) const {
        static const Entry none;
        return IsRecord(key) ? m_entries[static_cast<std::size_t>(key)] : none;
    }
    std::vector<Entry> m_entries;
    std::vector<std::int64_t> m_topLevel{0, 5};
};

// The fake's registry row, in front of the real ones while the object lives.
class FakeParserRow {
public:
    FakeParserRow() : m_row(ParserRow{{FakeParser::kName}, u"fak", {true, false, true}, false, &Make}) {}

private:
    static std::unique_ptr<VolumeParser> Make() { return std::make_unique<FakeParser>(); }
    ScopedParserRow m_row;
};

}  // namespace vanterra::test
