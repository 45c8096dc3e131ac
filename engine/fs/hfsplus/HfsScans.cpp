// The HFS+ parser as a VolumeParser: the order each mode drives it in and how it ends.
#include "engine/fs/hfsplus/HFSP.h"

#include "engine/fs/hfsplus/HfsTraitRows.h"

namespace vanterra {
namespace {

ScanOutcome Ended(ScanResult result, std::u16string reason) {
    ScanOutcome outcome;
    outcome.result = result;
    outcome.reason = std::move(reason);
    // A stopped scan counts as read: what it found is kept, so it gets the placeholder step and
    // the Done text like a full one.
    const bool read = result == ScanResult::Done || result == ScanResult::Stopped;
    if (read) outcome.Then(EndStep::Kind::Placeholders);
    outcome.Then(EndStep::Kind::Status, read ? u"Scanning process Done." : u"Scanning process Aborted....")
        .Then(EndStep::Kind::EnableBack)
        .Then(EndStep::Kind::HideProgress);
    return outcome;
}

}  // namespace

const ParserTraits& HFSP::Traits() const { return kHfsTraits; }

ScanOutcome HFSP::Scan(ScanMode mode, readWriteInterface* reader, std::u16string_view rootName) {
    Init(reader, rootName);
    m_pReader = reader;
    BeginSteps();
    const bool header = CheckBootSector();
    bool read = false;
    if (mode == ScanMode::Standard) {
        // The catalog file may continue in overflow records, so those are read first.
        read = header && ReadExtentsOverflow() && ReadCatalogNodes();
        // Only a bad header means another file system; a valid header with unreadable trees falls
        // through to Failed below.
        if (!header) return Ended(ScanResult::NotThisFileSystem, u"Scanning process Aborted....");
    } else {
        // A failed header check does not end deep mode at once: m_bHeaderValid is tested only
        // after DeepScan() has run.
        read = DeepScan() && ReadExtentsOverflow();
        if (!m_bHeaderValid) return Ended(ScanResult::Failed, u"BlockSize not valid .Aborting..");
    }
    if (!read) return Ended(ScanResult::Failed, u"Scanning process Aborted....");
    // ScanTree() turns the catalog nodes into entries sorted by CNID, so it comes before the
    // linking and filling.
    ScanTree();
    LinkTree();
    FillTree();
    return Ended(EndResult(), {});
}

CandidateResult HFSP::FindCandidates(readWriteInterface* reader, std::int32_t) {
    PlaceVolume(reader);
    m_pReader = reader;
    return {};
}

ScanOutcome HFSP::Rebuild(const AdvancedChoice&, std::u16string_view rootName) {
    // The reader is the one FindCandidates() or an earlier Scan() stored; the choice has no
    // influence here.
    return Scan(ScanMode::Deep, m_pReader, rootName);
}

}  // namespace vanterra
