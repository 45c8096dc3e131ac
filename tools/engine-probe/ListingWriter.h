#pragma once
// The lines engine-probe prints for the entries of a scanned volume. A listing has one line per
// entry, hundreds of thousands on a large volume, so each line is escaped and encoded straight
// into one buffer that goes out in large writes, with no text made and dropped on the way.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/EntriesView.h"
#include "engine/scan/NameSearch.h"

namespace probe {

// `text` as UTF-8 with "%" and the characters that would break a line or are not text
// (controls, DEL, unpaired surrogates) written as %XX or %uXXXX, so each entry stays one line
// and the text can be turned back.
std::string Escaped(std::u16string_view text);
// A name as one part of an escaped path: as Escaped, and a "/" inside it (HFS+ names hold one)
// as %2F, so the path's own separators stay the only ones.
std::string EscapedName(std::u16string_view name);

class ListingWriter {
public:
    explicit ListingWriter(std::FILE* out);
    ~ListingWriter();
    ListingWriter(const ListingWriter&) = delete;
    ListingWriter& operator=(const ListingWriter&) = delete;

    // PATH DELETED SIZE CREATION ACCESS MODIFICATION ATTRIBUTES, tab-separated, PATH as given
    // (escaped already); a folder's size is 0.
    void Entry(const vanterra::EntriesView& view, std::int64_t key, std::string_view path);
    // PATH CREATION ACCESS MODIFICATION SIZE ATTRIBUTES, tab-separated: a search hit's row.
    void Hit(const vanterra::SearchHit& hit);
    void Flush();

private:
    // Room for `bytes` more at m_used, flushing first when the buffer lacks it.
    char* Room(std::size_t bytes);
    void PutEscaped(std::u16string_view text);

    std::FILE* m_out;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

}  // namespace probe
