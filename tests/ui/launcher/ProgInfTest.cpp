/*
 * Checks the two steps that turn prog.inf into program names: ParseProgInf splits bytes held in
 * memory, and ReadProgInf fetches the bytes from disk. The parser is tested by a table without
 * touching files; the reader works on one temp file that each test makes and TearDown removes.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/launcher/ProgInf.h"

namespace vanterra {
namespace {

// The code page is part of each row, so results do not depend on the system's setting. ok says
// whether a star was found, not whether the names are usable: a lone "*" is ok with two empty
// names.
struct ParseCase {
    const char* what;
    std::string bytes;
    UINT codePage;
    bool ok;
    std::wstring name32;
    std::wstring name64;
};

class ProgInfParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ProgInfParse, SplitsAndTrims) {
    const ParseCase& c = GetParam();
    const ProgInf inf = ParseProgInf(c.bytes, c.codePage);
    EXPECT_EQ(inf.ok, c.ok) << c.what;
    EXPECT_EQ(inf.name32, c.name32) << c.what;
    EXPECT_EQ(inf.name64, c.name64) << c.what;
}

// The rows with a zero byte give their length, 16 and 12, because a plain literal would end at the
// zero. "A.exe*B*C.exe*" splits at the first star into "A.exe" and "B*C.exe*". The literal after
// \xFC is broken in two because the f of "fung" would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgInfParse,
    testing::Values(
        ParseCase{"two names", "Vanterra-x86.exe*Vanterra.exe", 1252, true, L"Vanterra-x86.exe", L"Vanterra.exe"},
        ParseCase{"empty file", "", 1252, false, L"", L""},
        ParseCase{"no star", "Vanterra-x86.exe Vanterra.exe\r\n", 1252, false, L"", L""},
        ParseCase{"CR LF at the end", "A.exe*B.exe\r\n", 1252, true, L"A.exe", L"B.exe"},
        ParseCase{"LF at the end", "A.exe*B.exe\n", 1252, true, L"A.exe", L"B.exe"},
        ParseCase{"blank lines after", "A.exe*B.exe\r\n\r\n  \r\n", 1252, true, L"A.exe", L"B.exe"},
        ParseCase{"blanks and tabs around", "  A.exe \t*\t B.exe  ", 1252, true, L"A.exe", L"B.exe"},
        ParseCase{"blanks inside kept", "My Tool.exe*Other Tool.exe", 1252, true, L"My Tool.exe", L"Other Tool.exe"},
        ParseCase{"star first", "*B.exe", 1252, true, L"", L"B.exe"},
        ParseCase{"star last", "A.exe*", 1252, true, L"A.exe", L""},
        ParseCase{"star last, then a line break", "A.exe*\r\n", 1252, true, L"A.exe", L""},
        ParseCase{"only a star", "*", 1252, true, L"", L""},
        ParseCase{"several stars: the first splits", "A.exe*B*C.exe*", 1252, true, L"A.exe", L"B*C.exe*"},
        ParseCase{"zero byte ends the text", std::string("A.exe*B.exe\0junk", 16), 1252, true, L"A.exe", L"B.exe"},
        ParseCase{"zero byte before the star", std::string("A.exe\0*B.exe", 12), 1252, false, L"", L""},
        ParseCase{"ANSI letters", "Pr\xFC" "fung.exe*\xC4nderung.exe", 1252, true, L"Pr\u00FCfung.exe",
                  L"\u00C4nderung.exe"},
        // Shift-JIS: the trail byte of U+8868 is 0x5C, a backslash when read byte by byte.
        ParseCase{"double-byte code page", "\x95\x5C.exe*\x83\x41.exe", 932, true, L"\u8868.exe", L"\u30A2.exe"}),
    [](const testing::TestParamInfo<ParseCase>& param) { return "Case" + std::to_string(param.index); });

class ProgInfRead : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps parallel runs apart. Tests in one run reuse the path, so each has
        // to leave it free.
        m_path = std::wstring(temp) + L"vanterra-proginf-" + std::to_wstring(GetCurrentProcessId()) + L".inf";
    }
    void TearDown() override { DeleteFileW(m_path.c_str()); }

    // The file is opened without sharing, so it must be closed before ReadProgInf can open it.
    void Write(const std::string& bytes) const {
        const HANDLE file =
            CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(file);
    }

    std::wstring m_path;
};

TEST_F(ProgInfRead, ReadsTheWholeSmallFile) {
    Write("A.exe*B.exe\r\n");
    // Old content shows that the result replaces the string and is not appended to it.
    std::string bytes = "left over";
    ASSERT_TRUE(ReadProgInf(m_path, bytes));
    EXPECT_EQ(bytes, "A.exe*B.exe\r\n");
}

TEST_F(ProgInfRead, ReadsAtMostTheLimit) {
    std::string big(kProgInfMaxBytes + 1000, 'x');
    // Replaces 12 characters with 12, so the file stays 1000 bytes over the limit. Reading must
    // still succeed, with the start intact and the rest cut off.
    big.replace(0, 12, "A.exe*B.exe ");
    Write(big);
    std::string bytes;
    ASSERT_TRUE(ReadProgInf(m_path, bytes));
    EXPECT_EQ(bytes.size(), kProgInfMaxBytes);
    EXPECT_EQ(bytes.compare(0, 12, "A.exe*B.exe "), 0);
}

// Both failures must return false, and the missing file must also clear the old content. A folder
// under the same path exists but cannot be read as a file.
TEST_F(ProgInfRead, MissingFileOrFolderFails) {
    std::string bytes = "left over";
    EXPECT_FALSE(ReadProgInf(m_path, bytes));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(CreateDirectoryW(m_path.c_str(), nullptr));
    EXPECT_FALSE(ReadProgInf(m_path, bytes));
    // TearDown's DeleteFileW does not remove folders.
    RemoveDirectoryW(m_path.c_str());
}

}  // namespace
}  // namespace vanterra
