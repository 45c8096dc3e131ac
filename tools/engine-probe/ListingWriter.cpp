/*
 * Escapes UTF-16 text into UTF-8 and gathers finished rows in one buffer in front of a FILE. Entry
 * and Hit build a row field by field: Room makes space, the bytes go in at the pointer it returns,
 * and then m_used moves past them. Room may flush or resize, so its pointer holds only until the
 * next call. Rows reach the file when the buffer runs short, on Flush, or at destruction.
 */
#include "ListingWriter.h"

#include <algorithm>
#include <charconv>

namespace probe {
namespace {

constexpr std::size_t kBufferSize = 128 * 1024;
// No UTF-16 unit takes more than this many bytes escaped (%uXXXX).
constexpr std::size_t kMaxBytesPerUnit = 6;

char* PutHex(char* at, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *at++ = kDigits[(value >> shift) & 0xF];
    return at;
}

// Writes the escaped text at `at`, which has room for kMaxBytesPerUnit bytes per unit; returns
// its end. `slash`: a "/" is escaped too.
char* PutEscapedAt(char* at, std::u16string_view text, bool slash = false) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const bool escape = c < 0x20 || c == 0x7F || c == u'%' || (slash && c == u'/');
        if (c < 0x7F && !escape) {
            *at++ = static_cast<char>(c);
        } else if (escape) {
            *at++ = '%';
            // Two digits are enough, since each escaped character is below 0x80: a tab becomes
            // %09. "%" itself becomes %25, so a literal "%09" in a name stays distinct from an
            // escaped tab.
            at = PutHex(at, c, 2);
        } else if (c < 0x800) {
            *at++ = static_cast<char>(0xC0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second unit: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
            *at++ = static_cast<char>(0xF0 | (cp >> 18));
            *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            *at++ = '%';
            *at++ = 'u';
            // A lone surrogate has no valid UTF-8 form. Its six bytes, such as %uD800, are the
            // worst case behind kMaxBytesPerUnit.
            at = PutHex(at, c, 4);
        } else {
            *at++ = static_cast<char>(0xE0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return at;
}

}  // namespace

std::string Escaped(std::u16string_view text) {
    std::string out(kMaxBytesPerUnit * text.size(), '\0');
    out.resize(static_cast<std::size_t>(PutEscapedAt(out.data(), text) - out.data()));
    return out;
}

std::string EscapedName(std::u16string_view name) {
    std::string out(kMaxBytesPerUnit * name.size(), '\0');
    out.resize(static_cast<std::size_t>(PutEscapedAt(out.data(), name, true) - out.data()));
    return out;
}

ListingWriter::ListingWriter(std::FILE* out) : m_out(out), m_buffer(kBufferSize) {}

// The FILE is flushed but not closed, so it must still be open here.
ListingWriter::~ListingWriter() { Flush(); }

char* ListingWriter::Room(std::size_t bytes) {
    // m_used never passes the buffer's size, so the subtraction cannot wrap. A text of 21846 units
    // asks for 131076 bytes, 4 more than the starting size, and makes the buffer grow.
    if (m_buffer.size() - m_used < bytes) {
        Flush();
        if (m_buffer.size() < bytes) m_buffer.resize(bytes);
    }
    return m_buffer.data() + m_used;
}

void ListingWriter::PutEscaped(std::u16string_view text) {
    char* at = Room(kMaxBytesPerUnit * text.size());
    m_used = static_cast<std::size_t>(PutEscapedAt(at, text) - m_buffer.data());
}

void ListingWriter::Entry(const vanterra::EntriesView& view, std::int64_t key, std::string_view path) {
    const vanterra::EntryColumnTexts times = view.GetTimesText(key);
    std::copy(path.begin(), path.end(), Room(path.size()));
    m_used += path.size();
    // The flag and the size: two tabs, a digit and at most 20 characters of a 64-bit number.
    char* at = Room(32);
    *at++ = '\t';
    *at++ = view.IsDeleted(key) ? '1' : '0';
    *at++ = '\t';
    at = std::to_chars(at, at + 21, view.IsFolder(key) ? std::int64_t{0} : view.Size(key)).ptr;
    m_used = static_cast<std::size_t>(at - m_buffer.data());
    for (const std::u16string* text : {&times.creationTime, &times.accessTime, &times.modificationTime, &times.attributes}) {
        *Room(1) = '\t';
        // The tab must be counted before PutEscaped asks for room, or the text would overwrite it.
        ++m_used;
        PutEscaped(*text);
    }
    *Room(1) = '\n';
    ++m_used;
}

void ListingWriter::Hit(const vanterra::SearchHit& hit) {
    PutEscaped(hit.path);
    for (const std::u16string* text :
         {&hit.texts.creationTime, &hit.texts.accessTime, &hit.texts.modificationTime, &hit.size, &hit.texts.attributes}) {
        *Room(1) = '\t';
        ++m_used;
        PutEscaped(*text);
    }
    *Room(1) = '\n';
    ++m_used;
}

void ListingWriter::Flush() {
    std::fwrite(m_buffer.data(), 1, m_used, m_out);
    m_used = 0;
    std::fflush(m_out);
}

}  // namespace probe
