/*
 * Carves files out of a volume by their signatures. AddFileType fills two parallel lists, patterns
 * and file types, and CarveSignatures builds a lookup table from them, then reads the volume chunk
 * by chunk. In each chunk MatchSector finds starts and ActOnStart lists the file at once or queues
 * the start; SearchEnds then closes queued starts. After the last chunk ListUnclosedStarts gives
 * the remaining starts an estimated size. Found files pass through ListFile, which keeps the
 * result list, category counts and optional tree in step.
 */
#include "engine/raw/myJpg.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/base/NumberText.h"
#include "engine/fs/RunWriter.h"

namespace vanterra {

// Start matching looks at one byte of each sector first: for every place in a sector where
// some start signature has its first fixed byte, the entries (in table order) that want each
// byte value there. Entries made only of wildcards are tried on every sector.
struct myJpg::StartIndex {
    struct Place {
        std::int32_t offset = 0;
        // Indexed by the byte value read at `offset`; each list holds table indexes in ascending
        // order, which MatchSector relies on to stop early.
        std::array<std::vector<std::uint32_t>, 256> entries;
    };
    std::vector<Place> places;
    std::vector<std::uint32_t> always;
    // No start signature can match a sector of zeros, so such sectors need no matching.
    bool zerosNeverStart = true;
};

namespace {

constexpr std::size_t kNoFixedByte = SIZE_MAX;
// Bytes of the previous chunk kept before the current one, so that an end signature that
// straddles a chunk boundary is seen whole.
constexpr std::size_t kCarry = 16;

// Gives 2 for 2A 2A FF: the first byte worth looking up, since wildcards say nothing about the
// data.
std::size_t FirstFixedByte(const std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != kAnySignatureByte) return i;
    return kNoFixedByte;
}

// The caller must make sure that `length` bytes can be read at `data`.
bool MatchesAt(const std::uint8_t* data, const std::uint8_t* signature, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (signature[i] != kAnySignatureByte && signature[i] != data[i]) return false;
    return true;
}

// ORs the sector's 64 words together, so one set bit anywhere leaves the result non-zero. It reads
// 512 bytes whatever the sector step is; memcpy avoids any need for alignment.
bool AllZero(const std::uint8_t* sector) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 512; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, sector + i, 8);
        word |= w;
    }
    return word == 0;
}

// For 1000 and a sector of 512 the rest is 488, so 24 is added to give 1024; a multiple stays as
// it is.
std::int64_t RoundUpToSector(std::int64_t value, std::int64_t sector) {
    const std::int64_t rest = value % sector;
    return rest == 0 ? value : value + (sector - rest);
}

template <std::size_t N>
std::u16string UnitsText(const std::array<char16_t, N>& units) {
    return std::u16string(units.begin(), std::find(units.begin(), units.end(), u'\0'));
}

}  // namespace

myJpg::myJpg() = default;

// Adds the pattern and the type at the same index. SearchEnds uses one index for both lists, so
// they must grow together. Lengths are capped at 10, the size of the signature arrays.
void myJpg::AddFileType(const RawSignatureSetting& s) {
    const std::size_t index = m_fileTypes.size();
    const std::uint8_t startLength = std::min<std::uint8_t>(s.startLength, kMaxSignatureBytes);
    const std::uint8_t endLength = std::min<std::uint8_t>(s.endLength, kMaxSignatureBytes);

    RawSignaturePattern pattern;
    pattern.extension = s.extension;
    // The fifth unit is forced to zero, whatever a settings file holds there.
    pattern.extension[4] = u'\0';
    pattern.extensionLength = s.extensionLength;
    std::copy_n(s.startSignature.begin(), startLength, pattern.startSignature.begin());
    std::copy_n(s.endSignature.begin(), endLength, pattern.endSignature.begin());
    pattern.startLength = startLength;
    pattern.endLength = endLength;
    pattern.typeIndex = index;
    pattern.startOffset = s.startOffset;
    m_patterns.push_back(pattern);

    RawFileType type;
    type.startLength = startLength;
    type.endLength = endLength;
    type.extension = pattern.extension;
    // Offset 0 cannot be told from "no field" in a record, so it becomes -1, which ActOnStart
    // rejects when a size field is expected.
    type.sizeFieldOffset = s.sizeFieldOffset > 0 ? s.sizeFieldOffset : -1;
    type.sizeFieldBytes = s.sizeFieldBytes;
    type.headerSize = s.headerSize;
    type.sizeIncludesHeader = s.sizeIncludesHeader;
    type.reserved1 = s.reserved1;
    type.approximateSize = s.approximateSize;
    type.skipSize = s.skipSize;
    type.category = s.category;
    m_fileTypes.push_back(type);
}

// The index is not checked here; it must be one of an added type.
std::u16string myJpg::Extension(std::size_t typeIndex) const { return UnitsText(m_fileTypes[typeIndex].extension); }
std::u16string myJpg::Category(std::size_t typeIndex) const { return UnitsText(m_fileTypes[typeIndex].category); }

// Prepares a carve: builds the start lookup and empties the per-type start lists. Returns false,
// leaving the earlier state alone, when there are no types or more than 128.
bool myJpg::BuildSignatureTable() {
    const std::size_t n = m_patterns.size();
    if (n == 0 || m_fileTypes.size() > kMaxFileTypes) return false;
    m_nPatterns = static_cast<std::int32_t>(n);
    // Starts fill the first n entries and ends the next n, so a start's table index is also its
    // pattern's index.
    m_pSignatureTable.assign(2 * n, RawSignatureEntry{});
    auto index = std::make_shared<StartIndex>();
    for (std::size_t i = 0; i < n; ++i) {
        const RawSignaturePattern& p = m_patterns[i];
        m_pSignatureTable[i] = {p.startLength, p.typeIndex, p.startOffset, p.startSignature};
        m_pSignatureTable[n + i] = {p.endLength, p.typeIndex, 0, p.endSignature};
        // A signature of fewer than two bytes never matches; one outside the sector cannot.
        if (p.startLength < 2 || p.startOffset < 0 || p.startOffset + p.startLength > kSignatureSectorSize) continue;
        const std::size_t fixed = FirstFixedByte(p.startSignature.data(), p.startLength);
        // Such a signature matches a zero sector, so the carve may no longer skip zero sectors
        // unseen.
        if (std::all_of(p.startSignature.begin(), p.startSignature.begin() + p.startLength,
                        [](std::uint8_t b) { return b == 0 || b == kAnySignatureByte; }))
            index->zerosNeverStart = false;
        if (fixed == kNoFixedByte) {
            index->always.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        // With start offset 4 and signature 2A 66, the first fixed byte is at 1, so the place is 5
        // and the entry goes under 66.
        const auto place = static_cast<std::int32_t>(p.startOffset + static_cast<std::int32_t>(fixed));
        auto it = std::find_if(index->places.begin(), index->places.end(),
                               [&](const StartIndex::Place& q) { return q.offset == place; });
        if (it == index->places.end()) {
            index->places.emplace_back();
            it = index->places.end() - 1;
            it->offset = place;
        }
        // Patterns are visited in table order, which keeps each list ascending.
        it->entries[p.startSignature[fixed]].push_back(static_cast<std::uint32_t>(i));
    }
    m_startIndex = std::move(index);
    m_pendingStarts.assign(m_fileTypes.size(), {});
    m_expiredStarts.assign(m_fileTypes.size(), {});
    m_allStarts.assign(m_fileTypes.size(), {});
    return true;
}

// When several types match, the lowest table index wins, that is, the type added first. The result
// carries kind 'S' only on a match.
SignatureMatch myJpg::MatchSector(const std::uint8_t* sector, std::size_t available) const {
    if (!m_startIndex) return {};
    std::size_t best = SIZE_MAX;
    const auto consider = [&](const std::vector<std::uint32_t>& entries) {
        for (const std::uint32_t i : entries) {
            // Lists ascend, so nothing further on can beat the best match already found.
            if (i >= best) return;
            const RawSignatureEntry& e = m_pSignatureTable[i];
            // The last sector may be short; a signature reaching past its bytes is not compared.
            if (static_cast<std::size_t>(e.offset) + e.length <= available &&
                MatchesAt(sector + e.offset, e.bytes.data(), e.length)) {
                best = i;
                return;
            }
        }
    };
    // The place check comes first, so no byte past a short sector is read.
    for (const StartIndex::Place& place : m_startIndex->places)
        if (static_cast<std::size_t>(place.offset) < available) consider(place.entries[sector[place.offset]]);
    consider(m_startIndex->always);
    if (best == SIZE_MAX) return {};
    return {static_cast<std::int32_t>(m_pSignatureTable[best].typeIndex), 'S'};
}

void myJpg::MakeTreeNodes() {
    // Counts are reset even without a tree, because ListFile counts files either way.
    m_categoryCounts.clear();
    if (!m_pTree) return;
    const int folder = m_pIcons ? m_pIcons->FolderIconIndex() : 0;
    const TreeItem root = m_pTree->InsertItem(kNoTreeItem, u"RAW RECOVERY ", folder, kNoEntryKey, false);
    std::map<std::u16string, TreeItem> nodes;
    for (RawFileType& type : m_fileTypes) {
        const std::u16string category = UnitsText(type.category);
        m_categoryCounts[category] = 0;
        // Types with the same category share one node; only the first of them inserts it.
        auto [it, added] = nodes.emplace(category, kNoTreeItem);
        if (added) it->second = m_pTree->InsertItem(root, category, folder, kNoEntryKey, false);
        type.categoryNode = it->second;
    }
    m_pTree->Expand(root);
}

void myJpg::ListFile(std::size_t typeIndex, std::int64_t start, std::int64_t size) {
    RawFileType& type = m_fileTypes[typeIndex];
    const std::u16string category = UnitsText(type.category);
    const std::int64_t count = ++m_categoryCounts[category];
    // Taken before the push, so the tree item's key is the file's index in m_carvedFiles.
    const auto key = static_cast<std::int64_t>(m_carvedFiles.size());
    m_carvedFiles.push_back({start, size, typeIndex});
    if (!m_pTree) return;
    m_pTree->SetItemText(type.categoryNode, FormatText(u"%s (%lld)", {category, count}));
    const std::u16string text = FormatText(u"%lld .", {start}) + UnitsText(type.extension);
    // The shell's icon depends on the extension alone, so each type asks once.
    if (m_iconIndex[typeIndex] < 0) m_iconIndex[typeIndex] = m_pIcons ? m_pIcons->FileIconIndex(text) : 0;
    m_pTree->InsertItem(type.categoryNode, text, m_iconIndex[typeIndex], key, false);
}

// Acts on a start of `typeIndex` in the sector at `p`; returns where start matching goes on.
// Each start that is listed or kept waiting for its end counts against the hit bound.
std::int64_t myJpg::ActOnStart(std::size_t typeIndex, std::int64_t p, const std::uint8_t* sector,
                               std::size_t available) {
    // The type's fields decide the way, in this order: an end signature queues the start, a size
    // field gives the exact size, and an approximate size is taken as the size. A type with none
    // of these lists nothing.
    const RawFileType& type = m_fileTypes[typeIndex];
    const std::int64_t left = m_nBytesToScan - p;
    if (type.endLength > 0) {
        m_pendingStarts[typeIndex].insert({'S', p});
        m_allStarts[typeIndex].push_back(p);
        ++m_nHits;
        // Matching goes on at the very next sector, since the file's length is not known yet and
        // another start may lie inside it.
        return p + m_nSectorStep;
    }
    if (type.sizeFieldBytes >= 1 && type.sizeFieldBytes <= 8) {
        const auto at = static_cast<std::size_t>(type.sizeFieldOffset);
        const auto width = static_cast<std::size_t>(type.sizeFieldBytes);
        if (type.sizeFieldOffset < 0 || at + width > available) return p + m_nSectorStep;
        std::uint64_t value = 0;
        // Reads a little-endian number from its highest byte down: 10 02 gives 2, then 2 * 256 +
        // 16 = 528.
        for (std::size_t i = width; i-- > 0;) value = (value << 8) | sector[at + i];
        const auto header = static_cast<std::uint64_t>(std::max(type.headerSize, 0));
        std::uint64_t z = value;
        // An overflowing sum is pinned to the maximum, which the limit check below then rejects.
        if (!type.sizeIncludesHeader) z = value > UINT64_MAX - header ? UINT64_MAX : value + header;
        const std::int64_t limit = type.approximateSize > 0 ? type.approximateSize : left;
        // Compared as unsigned, so a huge value cannot turn negative; past this line the cast to
        // signed is exact. A rejected size lists nothing and moves on by one sector.
        if (z == 0 || z > static_cast<std::uint64_t>(limit)) return p + m_nSectorStep;
        // A file the volume's end cuts short is listed up to that end.
        const std::int64_t size = std::min(static_cast<std::int64_t>(z), left);
        ListFile(typeIndex, p, size);
        ++m_nHits;
        // Jumps over the listed file, so starts inside it are not seen. With a step of 512, a file
        // at 1024 of size 1000 ends at 2024 and matching resumes at 2048.
        return size < left ? RoundUpToSector(p + size, m_nSectorStep) : m_nBytesToScan;
    }
    if (type.approximateSize > 0) {
        ListFile(typeIndex, p, std::min(type.approximateSize, left));
        ++m_nHits;
    }
    // Rounded down to whole steps so that the position stays on a sector: a skip of 1300 with a
    // step of 512 moves 1024.
    const std::int64_t skip = type.skipSize <= m_nSectorStep ? m_nSectorStep : type.skipSize / m_nSectorStep * m_nSectorStep;
    return left > skip ? p + skip : m_nBytesToScan;
}

// Looks for end signatures of the types with pending starts in `window`, which holds the
// volume's bytes from `windowStart` to `chunkEnd`; only matches that end at or after
// `chunkStart` are new (the others were seen with the previous chunk).
void myJpg::SearchEnds(const std::uint8_t* window, std::int64_t windowStart, std::int64_t chunkStart,
                       std::int64_t chunkEnd) {
    for (std::size_t t = 0; t < m_fileTypes.size(); ++t) {
        std::set<PendingSignatureStart>& queue = m_pendingStarts[t];
        const RawFileType& type = m_fileTypes[t];
        // An end signature of one byte is never searched for; such starts stay queued for
        // ListUnclosedStarts.
        if (queue.empty() || type.endLength < 2) continue;
        const RawSignaturePattern& pattern = m_patterns[t];
        const std::uint8_t* end = pattern.endSignature.data();
        const std::int64_t length = type.endLength;
        // With chunkStart 65536 and length 4 this is 65533, whose last byte is the new chunk's
        // first. Beginning one byte earlier would find an end already handled.
        const std::int64_t first = std::max(windowStart, chunkStart - length + 1);
        const std::int64_t last = chunkEnd - length;  // the last place an end can begin
        const std::size_t fixed = FirstFixedByte(end, type.endLength);
        std::int64_t q = first;
        while (q <= last && !queue.empty()) {
            if (fixed != kNoFixedByte) {
                // Look for the first fixed byte where it would lie for an end at q or later.
                const std::uint8_t* from = window + (q - windowStart) + fixed;
                // The search covers only places where the whole end still fits in the window,
                // since the fixed byte lies inside the signature.
                const auto* hit = static_cast<const std::uint8_t*>(
                    std::memchr(from, end[fixed], static_cast<std::size_t>(last - q + 1)));
                if (!hit) break;
                // Moves q to where an end would begin if the byte found is its first fixed one;
                // MatchesAt then checks the rest.
                q += hit - from;
            }
            if (MatchesAt(window + (q - windowStart), end, type.endLength)) {
                // The latest start whose own signature lies before this end.
                auto it = queue.upper_bound({'S', q - pattern.startOffset - pattern.startLength});
                if (it != queue.begin()) {
                    --it;
                    // The size includes the end signature itself. Taking the latest start pairs
                    // nested files from the inside out, and the outer start can still take a later
                    // end.
                    const std::int64_t size = q + length - it->position;
                    // An end that would make the file larger than its approximate size is ignored
                    // and the start stays queued; 0 means no bound.
                    if (type.approximateSize == 0 || size <= type.approximateSize) {
                        // Copied before the erase, which makes the iterator invalid.
                        const std::int64_t start = it->position;
                        queue.erase(it);
                        ListFile(t, start, size);
                    }
                }
            }
            ++q;
        }
        // Starts whose end could only come after their approximate size wait for the end.
        if (type.approximateSize > 0) {
            // With chunkEnd 1048576 and approximate size 65536, starts up to 983040 are moved out:
            // an end in a later chunk would make them at least 65537 bytes long.
            const auto keep = queue.upper_bound({'S', chunkEnd - type.approximateSize});
            m_expiredStarts[t].insert(m_expiredStarts[t].end(), queue.begin(), keep);
            queue.erase(queue.begin(), keep);
        }
    }
}

// Gives starts that found no end a size estimate: the smallest of the approximate size, the bytes
// left, and the distance to the next start of the same type. Types without an approximate size
// list nothing. These starts were counted as hits when queued, so they are not counted again.
void myJpg::ListUnclosedStarts() {
    for (std::size_t t = 0; t < m_fileTypes.size(); ++t) {
        const std::int64_t approximate = m_fileTypes[t].approximateSize;
        // Expired starts lie before those still queued, so the joined list ascends and the loop
        // below lists the latest start first.
        std::vector<PendingSignatureStart> pending = m_expiredStarts[t];
        pending.insert(pending.end(), m_pendingStarts[t].begin(), m_pendingStarts[t].end());
        if (approximate <= 0) continue;
        // Holds closed starts too, in ascending order as they were found, which upper_bound needs.
        // A start at 4096 followed by one at 20480 gets at most 16384 bytes.
        const std::vector<std::int64_t>& starts = m_allStarts[t];
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            const std::int64_t s = it->position;
            std::int64_t size = std::min(approximate, m_nBytesToScan - s);
            const auto next = std::upper_bound(starts.begin(), starts.end(), s);
            if (next != starts.end()) size = std::min(size, *next - s);
            if (size > 0) ListFile(t, s, size);
        }
    }
}

// Runs a whole carve. Returns false only when there are no usable types or no reader; a carve that
// was stopped or reached the hit bound still returns true with what it found.
bool myJpg::CarveSignatures() {
    // The table comes first because the lookup and the per-type lists used below are made there.
    if (!BuildSignatureTable() || !m_pReader) return false;
    m_carvedFiles.clear();
    m_readErrorBytes = 0;
    m_nHits = 0;
    m_nHitLimitOffset = -1;
    // -1 marks a type whose icon has not been asked for yet.
    m_iconIndex.assign(m_fileTypes.size(), -1);
    MakeTreeNodes();

    const std::int64_t total = std::max<std::int64_t>(m_nBytesToScan, 0);
    // Adds one for a partial last chunk instead of rounding up beforehand, which could overflow
    // near the 64-bit maximum.
    const std::int64_t chunks = total / m_nChunkSize + (total % m_nChunkSize != 0 ? 1 : 0);
    if (m_hNotifyWnd) {
        m_hNotifyWnd->SetRange(0, 1000);
        m_hNotifyWnd->SetRange(0, chunks);
    }
    std::vector<std::uint8_t> buffer(kCarry + static_cast<std::size_t>(std::min(m_nChunkSize, total)));
    // Chunks are read here, behind room for the carried bytes, so a window across the boundary is
    // one unbroken piece of memory.
    std::uint8_t* const data = buffer.data() + kCarry;
    const readWriteInterface& reader = *m_pReader;
    const VolumeByteReader read = [&reader](std::int64_t offset, void* out, std::size_t count) {
        return reader.ReadAt(offset, out, count);
    };
    const StartIndex& index = *m_startIndex;

    // Kept across chunks: after a large file or skip it may lie beyond the next chunk, whose start
    // matching is then passed over while its ends are still searched.
    std::int64_t p = 0;  // where start matching goes on
    for (std::int64_t c = 0; c < chunks; ++c) {
        if (m_hNotifyWnd) m_hNotifyWnd->SetPosition(c);
        // Stopping leaves the loop only, so queued starts are still listed below.
        if (m_bStop && !m_bStop->Continue()) break;
        const std::int64_t chunkStart = c * m_nChunkSize;
        const std::int64_t chunkEnd = std::min(chunkStart + m_nChunkSize, total);
        const auto length = static_cast<std::size_t>(chunkEnd - chunkStart);
        m_readErrorBytes += ReadOrZero(read, chunkStart, data, length);

        for (; p < chunkEnd; ) {
            const std::uint8_t* sector = data + (p - chunkStart);
            const auto available = static_cast<std::size_t>(std::min<std::int64_t>(m_nSectorStep, chunkEnd - p));
            // AllZero reads 512 bytes, so a shorter or longer piece goes through normal matching.
            if (available == 512 && index.zerosNeverStart && AllZero(sector)) {
                p += m_nSectorStep;
                continue;
            }
            const SignatureMatch match = MatchSector(sector, available);
            if (match.kind != 'S') {
                p += m_nSectorStep;
                continue;
            }
            p = ActOnStart(static_cast<std::size_t>(match.typeIndex), p, sector, available);
            // Reaching the bound exactly at the end of the volume cuts nothing off, so no limit
            // offset is recorded then.
            if (m_nHits >= m_nMaxHits && p < total) {
                m_nHitLimitOffset = p;
                break;
            }
        }

        // Ends in the rest of this chunk still close the starts taken; no start is taken after
        // the bound.
        const std::int64_t carried = std::min<std::int64_t>(chunkStart, static_cast<std::int64_t>(kCarry));
        // Comes after start matching so that a file starting and ending in this chunk can be
        // closed. The first chunk carries nothing, so its window begins at 0.
        SearchEnds(data - carried, chunkStart - carried, chunkStart, chunkEnd);
        if (m_nHitLimitOffset >= 0) break;
        // Saves the chunk's last 16 bytes before the next read overwrites them; a signature of at
        // most 10 bytes needs 9 of them.
        if (length >= kCarry) std::memcpy(buffer.data(), data + length - kCarry, kCarry);
    }
    if (m_hNotifyWnd) m_hNotifyWnd->SetPosition(chunks);
    ListUnclosedStarts();
    m_pSignatureTable.clear();
    // The lookup lives only during a carve; afterwards MatchSector finds nothing until the table
    // is built again.
    m_startIndex.reset();
    return true;
}

}  // namespace vanterra
