// search-matcher-bench: the file-name search's matcher (NamePattern) against the standard
// library's std::wregex that the search used before, on the names of bench/ntfs's volume
// (f000000.bin ... t09999.bin, 112,200 names) and 12,000 names of a user's folders (photos,
// documents, Cyrillic and accented names). Each pattern is compiled once and tested on every
// name as the search tests it; a warm-up, then the median of 5 runs. Native only.
//
//     search-matcher-bench [PATTERN ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/Utf16.h"
#include "engine/scan/NamePattern.h"

namespace {

using vanterra::NamePattern;

std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(text, sizeof text, "f%06d.bin", i);
        names.push_back(vanterra::Utf8ToUtf16(text));
    }
    for (int i = 0; i < 200; ++i) {
        std::snprintf(text, sizeof text, "large%03d.bin", i);
        names.push_back(vanterra::Utf8ToUtf16(text));
    }
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(text, sizeof text, "c%05d.txt", i);
        names.push_back(vanterra::Utf8ToUtf16(text));
    }
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(text, sizeof text, "t%05d.bin", i);
        names.push_back(vanterra::Utf8ToUtf16(text));
    }
    const char* stems[] = {"IMG_", "DSC", "Screenshot 2024-05-", "Report final v", "Отчёт ", "Café menu ",
                           "readme", "holiday photo ", "Invoice-", "notes_", "Übersicht ", "backup."};
    const char* extensions[] = {".JPG", ".png", ".docx", ".txt", ".pdf", ".xlsx", ".mp3", ".zip", ".jpeg", ".md"};
    for (int i = 0; i < 12000; ++i) {
        std::snprintf(text, sizeof text, "%s%04d%s", stems[i % 12], (i * 7919) % 10000, extensions[(i / 12) % 10]);
        names.push_back(vanterra::Utf8ToUtf16(text));
    }
    return names;
}

template <typename Test>
double Median(Test test, int& hits) {
    std::vector<double> seconds;
    for (int run = 0; run < 6; ++run) {
        const auto start = std::chrono::steady_clock::now();
        hits = test();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (run > 0) seconds.push_back(took.count());  // the first run warms up
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> patterns = {"txt",       "\\.txt$",         "jpg|png",  "^read",       "3\\.bin$",
                                         "zzqx",      ".",               "[0-9]{3}", "\\bphoto\\b", "^IMG_\\d{4}\\.jpe?g$",
                                         "отчёт",     "(jpg|png|gif|bmp|tiff?)$"};
    if (argc > 1) patterns.assign(argv + 1, argv + argc);
    const std::vector<std::u16string> names = Names();
    std::vector<std::wstring> wide;
    for (const std::u16string& name : names) wide.push_back(vanterra::Utf16ToWide(name));

    std::printf("pattern\tnames\twregex_s\tNamePattern_s\tratio\thits\n");
    for (const std::string& text : patterns) {
        const std::u16string pattern = vanterra::Utf8ToUtf16(text);
        NamePattern matcher(pattern);
        if (matcher.Fault() != vanterra::PatternFault::None) {
            std::printf("%s\trefused\n", text.c_str());
            continue;
        }
        // As the search did before: the name widened for each test.
        const std::wregex library(vanterra::Utf16ToWide(pattern), std::regex_constants::ECMAScript | std::regex_constants::icase);
        int oldHits = 0;
        int newHits = 0;
        const double old = Median(
            [&] {
                int hits = 0;
                for (const std::u16string& name : names) hits += std::regex_search(vanterra::Utf16ToWide(name), library);
                return hits;
            },
            oldHits);
        const double now = Median(
            [&] {
                int hits = 0;
                for (const std::u16string& name : names) hits += matcher.Find(name) == NamePattern::Result::Hit;
                return hits;
            },
            newHits);
        std::printf("%s\t%zu\t%.4f\t%.4f\t%.2f\t%d", text.c_str(), names.size(), old, now, now / old, newHits);
        // They differ only where case goes beyond ASCII.
        if (oldHits != newHits) std::printf(" (wregex %d)", oldHits);
        std::printf("\n");
    }
    return 0;
}
