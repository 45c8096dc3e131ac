#include "engine/disk/FileReadSeekVmdkSplit.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "engine/base/ByteSource.h"
#include "engine/base/NumberText.h"
#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "engine/disk/ReaderMessages.h"
#include "engine/disk/SplitDiskImage.h"

namespace vanterra {
namespace {

using namespace reader_messages;

// Larger files are not descriptors.
constexpr std::uint64_t kDescriptorLimit = 51200;
// Byte offsets of the whole disk must stay far inside 64 bits.
constexpr std::uint64_t kMaxTotalSectors = 1ull << 53;

// Paths to and from UTF-16 without the library's own conversion, which throws on names that are
// not valid in the other encoding (a folder may hold any bytes as a name).
#ifdef _WIN32
std::filesystem::path ToPath(std::u16string_view text) { return std::filesystem::path(Utf16ToWide(text)); }
std::u16string ToText(const std::filesystem::path& path) { return WideToUtf16(path.native()); }
#else
std::filesystem::path ToPath(std::u16string_view text) { return std::filesystem::path(Utf16ToUtf8(text)); }
std::u16string ToText(const std::filesystem::path& path) { return Utf8ToUtf16(path.native()); }
#endif

// An extent file name from a descriptor is accepted only as a plain relative name below the
// descriptor's folder, with / or \ between its parts: never "..", a root, a drive, a share or a
// device, so a crafted descriptor cannot make the reader open any other file.
bool SplitRelativeName(std::u16string_view name, std::vector<std::u16string>& parts) {
    parts.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find_first_of(u"/\\", start);
        const std::u16string_view part = name.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (!IsPlainNameComponent(part)) return false;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

std::u16string JoinParts(const std::filesystem::path& folder, const std::vector<std::u16string>& parts) {
    std::filesystem::path path = folder;
    for (const std::u16string& part : parts) path /= ToPath(part);
    return ToText(path);
}

// The disk type the descriptor's text suggests: " FLAT ", then " SPARCE ", anywhere but at
// its very start.
std::u16string DiskTypeOfText(std::string_view text) {
    std::u16string type;
    const std::size_t flat = text.find(" FLAT ");
    if (flat != std::string_view::npos && flat > 0) type = u"FLAT";
    const std::size_t sparce = text.find(" SPARCE ");
    if (sparce != std::string_view::npos && sparce > 0) type = u"SPARCE";
    return type;
}

// For a name "<prefix><letters><number>.vmdk" (case ignored), its letters and number.
bool MatchSplitName(std::u16string_view name, std::u16string_view prefix, std::u16string& letters,
                    std::int64_t& number) {
    constexpr std::u16string_view kExtension = u".vmdk";
    if (name.size() < prefix.size() + kExtension.size() + 1 || !StartsWithIgnoreAsciiCase(name, prefix) ||
        !EqualsIgnoreAsciiCase(name.substr(name.size() - kExtension.size()), kExtension))
        return false;
    const std::u16string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
    std::size_t letterCount = 0;
    while (letterCount < middle.size() && ToUpperAscii(middle[letterCount]) >= u'A' &&
           ToUpperAscii(middle[letterCount]) <= u'Z')
        ++letterCount;
    letters = ToUpperAscii(middle.substr(0, letterCount));
    const std::u16string_view numberText = middle.substr(letterCount);
    if (numberText.empty()) return false;
    for (char16_t c : numberText)
        if (c < u'0' || c > u'9') return false;
    return TryParseLeadingInteger(numberText, number);
}

// The sectors an opened extent file holds: a sparse one its capacity, a flat one its length
// (a last partial sector counted).
std::uint64_t HeldSectors(const FileReadSeekVmdk& extent) {
    const std::uint64_t bytes = extent.Image()->Size();
    return bytes / 512 + (bytes % 512 != 0 ? 1 : 0);
}

}  // namespace

bool FileReadSeekVmdkSplit::Open(const std::u16string& path) {
    m_children.clear();
    m_descriptor = VmdkDescriptorInfo();
    m_nFileSize = 0;
    return m_bDescriptorMode ? OpenDescriptor(path) : OpenSplitNames(path);
}

bool FileReadSeekVmdkSplit::OpenDescriptor(const std::u16string& path) {
    const std::unique_ptr<ByteSource> file = OpenReadOnlyFile(path);
    if (!file) return false;
    if (file->Size() >= kDescriptorLimit) {
        Tell(m_messages, kDescriptorTooLarge);
        return false;
    }
    std::string text(static_cast<std::size_t>(file->Size()), '\0');
    text.resize(file->ReadAt(0, text.data(), text.size()));
    m_strDiskType = DiskTypeOfText(text);
    m_descriptor = ParseVmdkDescriptor(text);

    // Every line is checked before any file is opened.
    std::vector<std::vector<std::u16string>> names;
    for (const VmdkExtentEntry& extent : m_descriptor.m_extents) {
        if (!IsReadableExtentType(extent.m_strType)) {
            Tell(m_messages, std::u16string(kExtentTypeNotSupported) + extent.m_strType);
            return false;
        }
        names.emplace_back();
        if (!SplitRelativeName(extent.m_strFileName, names.back())) {
            Tell(m_messages, std::u16string(kUnsafeExtentName) + extent.m_strFileName);
            return false;
        }
    }

    const std::filesystem::path folder = ToPath(path).parent_path();
    std::vector<std::uint64_t> sectors;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const VmdkExtentEntry& extent = m_descriptor.m_extents[i];
        auto child = std::make_unique<FileReadSeekVmdk>(m_messages);
        child->SetDiskType(extent.m_strType);
        if (child->Open(JoinParts(folder, names[i]))) {
            m_nFileSize += child->m_nFileSize;
            if (extent.m_nSectors > HeldSectors(*child))
                Tell(m_messages, std::u16string(kExtentLargerThanFile) + extent.m_strFileName);
        } else {
            // The extent keeps its place, so the extents after it stay where they belong.
            Tell(m_messages, std::u16string(kExtentFileMissing) + extent.m_strFileName);
            child.reset();
        }
        m_children.push_back(std::move(child));
        sectors.push_back(extent.m_nSectors);
        total += extent.m_nSectors;
    }
    // An extent that claims more than its file holds keeps its place too, the rest of it
    // unreadable; but nothing follows the last one, so the disk ends where its file does.
    for (std::size_t i = sectors.size(); i-- > 0 && m_children[i] && sectors[i] > HeldSectors(*m_children[i]);) {
        const std::uint64_t held = HeldSectors(*m_children[i]);
        total -= sectors[i] - held;
        sectors[i] = held;
        if (held > 0) break;
    }
    return Finish(sectors, total, false);
}

bool FileReadSeekVmdkSplit::OpenSplitNames(const std::u16string& path) {
    // The prefix comes from the file name alone; a "-" in a folder name does not count.
    const std::filesystem::path chosen = ToPath(path);
    const std::u16string fileName = ToText(chosen.filename());
    const std::size_t dash = fileName.rfind(u'-');
    if (dash == std::u16string::npos) {
        Tell(m_messages, kNotSplit);
        return false;
    }
    const std::u16string prefix = fileName.substr(0, dash + 1);
    std::u16string chosenLetters;
    std::int64_t chosenNumber = 0;
    MatchSplitName(fileName, prefix, chosenLetters, chosenNumber);

    // Number -> file; where two files share a number, the one spelt like the chosen file wins.
    struct Found {
        std::filesystem::path path;
        bool sameLetters = false;
    };
    std::map<std::int64_t, Found> found;
    const std::filesystem::path folder = chosen.has_parent_path() ? chosen.parent_path() : std::filesystem::path(".");
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::u16string letters;
        std::int64_t number = 0;
        if (!MatchSplitName(ToText(it->path().filename()), prefix, letters, number) || number < 1) continue;
        const bool sameLetters = letters == chosenLetters;
        const auto slot = found.find(number);
        if (slot == found.end() || (sameLetters && !slot->second.sameLetters) ||
            (sameLetters == slot->second.sameLetters && it->path() < slot->second.path))
            found[number] = Found{it->path(), sameLetters};
    }
    if (found.empty()) {
        Tell(m_messages, kNotSplit);
        return false;
    }
    std::int64_t expected = 1;
    for (const auto& [number, file] : found) {
        if (number != expected) {
            Tell(m_messages, std::u16string(kSplitFileMissing) + FormatText(u"%lld", {expected}));
            return false;
        }
        ++expected;
    }

    std::vector<std::uint64_t> sectors;
    std::uint64_t total = 0;
    for (const auto& [number, file] : found) {
        auto child = std::make_unique<FileReadSeekVmdk>(m_messages);
        child->SetDiskType(m_strDiskType);
        if (!child->Open(ToText(file.path))) {
            Tell(m_messages, std::u16string(kExtentFileMissing) + ToText(file.path.filename()));
            return false;
        }
        // A sparse file spans its capacity, a flat one its length.
        const std::uint64_t span = child->Image()->Size() / 512;
        m_nFileSize += child->m_nFileSize;
        m_children.push_back(std::move(child));
        sectors.push_back(span);
        total += span;
        if (total > kMaxTotalSectors) break;
    }
    return Finish(sectors, total, true);
}

bool FileReadSeekVmdkSplit::Finish(const std::vector<std::uint64_t>& sectors, std::uint64_t totalSectors,
                                   bool acceptsEnteredSize) {
    if (totalSectors > kMaxTotalSectors) {
        Tell(m_messages, kInvalidVmdkHeader);
        return false;
    }
    std::vector<SplitDiskImage::Extent> extents;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const FileReadSeekVmdk* child = m_children[i].get();
        extents.push_back({sectors[i] * 512, child ? child->Image() : nullptr});
    }
    SetImage(std::make_shared<SplitDiskImage>(std::move(extents)), totalSectors, acceptsEnteredSize);
    return true;
}

}  // namespace vanterra
