/*
 * Opens a disk image from command-line options and reads it in 1 MiB pieces on several threads.
 * TakeImageOption fills the options that OpenImage turns into a reader, and DiskPieces lists the
 * pieces to read and maps a running index to a disk offset. One read loop hands pieces over from
 * its threads in no fixed order, the other in disk order on the caller's thread. Both return false
 * if a read failed or the list is incomplete.
 */
#include "ProbeImage.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "engine/base/MessageSink.h"
#include "engine/base/Utf16.h"
#include "engine/disk/ImageSignature.h"

namespace probe {
namespace {

class StderrMessages final : public vanterra::MessageSink {
public:
    void ShowMessage(std::u16string_view text) override { std::cerr << vanterra::Utf16ToUtf8(text) << '\n'; }
};

constexpr std::size_t kPiece = 1 << 20;
// Limits the in-order read to 16 buffers, 16 MiB in all, however slow the consumer is.
constexpr std::size_t kSlots = 16;
constexpr unsigned kReaders = 4;

}  // namespace

// The whole text must be a number: an empty text, "+5" and "12x" are refused. For "12x" value has
// already become 12 when false is returned, so it must not be used then.
bool ParseInt64(const std::string& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

// True means the argument was an image option, even a bad one, so callers must also check error.
// When a value is taken, i is left on it and the caller's own ++i moves past it.
bool TakeImageOption(const std::vector<std::string>& args, std::size_t& i, ImageOptions& options, std::string& error) {
    const std::string& arg = args[i];
    auto value = [&](const char* what) -> const std::string* {
        if (i + 1 >= args.size()) {
            error = arg + " needs " + what;
            return nullptr;
        }
        return &args[++i];
    };
    if (arg == "--split") {
        options.choice.vmdkSplit = true;
    } else if (arg == "--descriptor") {
        options.choice.isDescripter = true;
    } else if (arg == "--kind") {
        const std::string* kind = value("vmdk, vhd or vdi");
        if (!kind) return true;
        if (*kind == "vmdk") options.choice.imageKind = vanterra::ImageKind::Vmdk;
        else if (*kind == "vhd") options.choice.imageKind = vanterra::ImageKind::Vhd;
        else if (*kind == "vdi") options.choice.imageKind = vanterra::ImageKind::Vdi;
        else error = "unknown --kind " + *kind + " (vmdk, vhd or vdi)";
    } else if (arg == "--extent") {
        const std::string* type = value("SPARSE or FLAT");
        if (!type) return true;
        if (*type != "SPARSE" && *type != "FLAT") error = "unknown --extent " + *type + " (SPARSE or FLAT)";
        else options.choice.extentType = vanterra::Utf8ToUtf16(*type);
    } else {
        return false;
    }
    return true;
}

std::unique_ptr<vanterra::readWriteInterface> OpenImage(const ImageOptions& options) {
    // The reader keeps the sink for its lifetime; one for the whole run is enough.
    static StderrMessages messages;
    const std::u16string path = vanterra::Utf8ToUtf16(options.path);
    const vanterra::ImageReading reading = vanterra::DecideImageReading(options.choice, path);
    if (!reading.notice.empty()) messages.ShowMessage(reading.notice);
    if (reading.verdict == vanterra::ImageReading::Verdict::NotAnImage) {
        std::cerr << "engine-probe: " << options.path << " is not a disk image\n";
        return nullptr;
    }
    // Built from the choice DecideImageReading returned, not from the options as typed.
    auto reader = vanterra::BuildDiskReader(reading.choice, &messages);
    if (!reader || !reader->Open(path)) {
        std::cerr << "engine-probe: cannot open " << options.path << '\n';
        return nullptr;
    }
    return reader;
}

// ORs eight bytes at a time, then the tail: 13 bytes are one word and five single bytes. memcpy
// allows data at any alignment. An empty range counts as zero.
bool AllZero(const std::uint8_t* data, std::size_t size) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        any |= word;
    }
    for (; i < size; ++i) any |= data[i];
    return any == 0;
}

DiskPieces DiskPieces::All(std::uint64_t bytes) {
    DiskPieces pieces;
    pieces.m_bytes = bytes;
    pieces.Add(0, (bytes + kPiece - 1) / kPiece);
    return pieces;
}

DiskPieces DiskPieces::Stored(const vanterra::readWriteInterface& reader, std::uint64_t bytes) {
    DiskPieces pieces;
    pieces.m_bytes = bytes;
    for (std::uint64_t offset = 0; offset < bytes;) {
        const vanterra::DiskRun run = reader.RunAt(static_cast<std::int64_t>(offset), bytes - offset);
        // A run is widened to whole pieces: one from 1.5 to 2.5 MiB adds pieces 1 and 2.
        // Unreadable runs are not added but make the list incomplete.
        if (run.kind == vanterra::DiskRun::Kind::Stored)
            pieces.Add(offset / kPiece, (offset + run.length + kPiece - 1) / kPiece);
        else if (run.kind == vanterra::DiskRun::Kind::Unreadable)
            pieces.m_complete = false;
        offset += run.length;
    }
    return pieces;
}

// Adds the half-open range [first, end). After [0, 2), adding [1, 5) is cut to [2, 5) and merged
// into [0, 5); adding [7, 9) then starts a new run with 5 in m_before, the count of pieces ahead
// of it.
void DiskPieces::Add(std::uint64_t first, std::uint64_t end) {
    // Runs come in disk order; a piece shared by two runs is read once.
    if (!m_runs.empty() && first < m_runs.back().second) first = m_runs.back().second;
    if (first >= end) return;
    if (!m_runs.empty() && m_runs.back().second == first) {
        m_runs.back().second = end;
    } else {
        m_runs.emplace_back(first, end);
        m_before.push_back(m_count);
    }
    m_count += end - first;
}

std::uint64_t DiskPieces::Offset(std::uint64_t index) const {
    // Finds the last run whose m_before is not above index, which must be below Count(). With runs
    // [0, 5) and [7, 9), index 6 falls in the second and gives piece 7 + 6 - 5 = 8.
    const std::size_t run = static_cast<std::size_t>(std::upper_bound(m_before.begin(), m_before.end(), index) - m_before.begin() - 1);
    return (m_runs[run].first + index - m_before[run]) * kPiece;
}

std::size_t DiskPieces::Size(std::uint64_t index) const {
    // Only the disk's last piece can be shorter: at 2.5 MiB, piece 2 has 0.5 MiB.
    return static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, m_bytes - Offset(index)));
}

// consume is called from several threads at once, so it must allow that, and its data lasts only
// for the call because each thread reuses its buffer.
bool ReadWholeDiskInParallel(const vanterra::readWriteInterface& reader, const DiskPieces& pieces,
                             const PieceConsumer& consume) {
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> allRead{pieces.Complete()};
    auto work = [&] {
        std::vector<std::uint8_t> buffer(kPiece);
        for (std::uint64_t piece; (piece = next.fetch_add(1)) < pieces.Count();) {
            const std::uint64_t offset = pieces.Offset(piece);
            const std::size_t size = pieces.Size(piece);
            // A failed read does not stop the loop; the piece still goes to consume and only the
            // result tells.
            if (!reader.ReadAt(static_cast<std::int64_t>(offset), buffer.data(), size)) allRead = false;
            consume(buffer.data(), size, offset);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kReaders; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    return allRead;
}

bool ReadWholeDiskInOrder(const vanterra::readWriteInterface& reader, const DiskPieces& pieces,
                          const PieceConsumer& consume) {
    const std::uint64_t count = pieces.Count();
    std::vector<std::vector<std::uint8_t>> slots(kSlots, std::vector<std::uint8_t>(kPiece));
    // ready[s]: the piece slot s holds, once read; next: the piece the consumer waits for.
    std::vector<std::uint64_t> ready(kSlots, UINT64_MAX);
    std::uint64_t next = 0;
    bool allRead = pieces.Complete();
    std::mutex mutex;
    std::condition_variable changed;

    auto readPieces = [&](unsigned first) {
        for (std::uint64_t piece = first; piece < count; piece += kReaders) {
            const std::size_t slot = piece % kSlots;
            {
                std::unique_lock lock(mutex);
                // Keeps a slot from being refilled before its last piece is consumed: piece 16
                // shares slot 0 with piece 0 and waits until next is 1.
                changed.wait(lock, [&] { return piece < next + kSlots; });
            }
            const bool ok = reader.ReadAt(static_cast<std::int64_t>(pieces.Offset(piece)), slots[slot].data(), pieces.Size(piece));
            std::lock_guard lock(mutex);
            if (!ok) allRead = false;
            ready[slot] = piece;
            changed.notify_all();
        }
    };
    std::vector<std::thread> readers;
    for (unsigned t = 0; t < kReaders; ++t) readers.emplace_back(readPieces, t);

    for (std::uint64_t piece = 0; piece < count; ++piece) {
        const std::size_t slot = piece % kSlots;
        {
            std::unique_lock lock(mutex);
            // Compares the piece number because the slot may still be marked with the piece 16
            // earlier.
            changed.wait(lock, [&] { return ready[slot] == piece; });
        }
        // Runs without the lock so reads go on meanwhile; next has not moved yet, so no reader can
        // touch this slot.
        consume(slots[slot].data(), pieces.Size(piece), pieces.Offset(piece));
        std::lock_guard lock(mutex);
        ++next;
        changed.notify_all();
    }
    for (auto& t : readers) t.join();
    return allRead;
}

}  // namespace probe
