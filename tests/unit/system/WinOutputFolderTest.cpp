// The Win32 output folder: extended-length paths, the three times handed to the system, names
// refused at the component check, and files replaced in place.
#ifdef _WIN32

#include "app/system/WinOutputFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/OutputFolder.h"
#include "engine/base/Utf16.h"
#include "tests/support/TempFolder.h"

namespace vanterra {
namespace {

namespace fs = std::filesystem;

// Copies each UTF-16 unit into a char16_t one by one, which loses nothing because wchar_t is 16
// bits wide on Windows.
std::string Narrow(const std::wstring& text) { return Utf16ToUtf8(std::u16string(text.begin(), text.end())); }

// Gives each test its own temporary folder to write into. Folders made through the output folder
// are checked by path and return value, and files by reading back their bytes or times, or by the
// calls that a recording time setter received.
class WinOutput : public ::testing::Test {
protected:
    std::u16string Dir() const { return m_dir.u16string(); }

    // The file's bytes, read through its extended-length path.
    static std::string Contents(const std::u16string& path) {
        // The share mode admits other readers but no writer, so this open fails while a handle
        // with write access is still open. The tests therefore close a file before they read it.
        HANDLE file = CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Any failed open gives this marker, not just a file that is absent, so a comparison fails
        // with readable text instead of an empty string.
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes;
        char buffer[4096];
        // ReadFile reports the end of a file as success with zero bytes, so the loop needs both
        // conditions to stop at the end as well as on an error.
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
        CloseHandle(file);
        return bytes;
    }

    // Must stay above m_dir: members are initialised in the order they are declared, and m_dir is
    // a reference obtained from this object.
    const test::TempFolder m_temp{"winout"};
    const fs::path& m_dir = m_temp.Path();
};

TEST(WinOutputPaths, TakeTheAbsoluteExtendedLengthForm) {
    wchar_t current[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_GT(length, 0u);
    std::wstring cwd(current, length);
    // The current directory ends in a backslash only at a drive root, such as C:\. Adding one just
    // when it is missing keeps the expected relative path from holding a double separator.
    if (cwd.back() != L'\\') cwd.push_back(L'\\');
    const struct {
        std::u16string_view in;
        std::wstring out;
    } cases[] = {
        {u"C:\\out\\Docs", L"\\\\?\\C:\\out\\Docs"},
        {u"C:/out/./x/../Docs", L"\\\\?\\C:\\out\\Docs"},
        {u"\\\\server\\share\\out", L"\\\\?\\UNC\\server\\share\\out"},
        {u"\\\\?\\C:\\kept\\..\\as is", L"\\\\?\\C:\\kept\\..\\as is"},
        {u"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {u"\\\\.\\PhysicalDrive0", L"\\\\.\\PhysicalDrive0"},
        {u"relative\\out", L"\\\\?\\" + cwd + L"relative\\out"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtendedLengthPath(c.in), c.out) << Utf16ToUtf8(c.in);
    // Longer than any fixed buffer of the first call.
    const std::u16string deep = u"C:\\" + std::u16string(700, u'd');
    // The input is 3 + 700 = 703 characters, well over MAX_PATH (260), and the four-character
    // prefix makes the result 707. A cut or failed conversion would show as a mismatch.
    EXPECT_EQ(ExtendedLengthPath(deep), L"\\\\?\\C:\\" + std::wstring(700, L'd'));
}

TEST_F(WinOutput, WritesAPathLongerThan260CharactersWhole) {
    auto out = SystemOutputFolder();
    std::u16string folder = Dir();
    for (int n = 1; n <= 12; ++n) {
        std::u16string made;
        const std::u16string name = u"folder_with_a_long_name_" + Utf8ToUtf16(std::to_string(n));
        ASSERT_TRUE(out->MakeFolder(folder, name, made)) << n;
        // The folder comes back in the caller's own form, joined as the caller joins.
        EXPECT_EQ(made, JoinPath(folder, name));
        // The returned path is the parent of the next round, so each folder nests in the one
        // before. A path returned in another form would carry on into all deeper levels.
        folder = made;
    }
    std::u16string made;
    auto file = out->MakeFile(folder, u"leaf.txt", made);
    ASSERT_TRUE(file);
    EXPECT_GT(made.size(), 300u);
    ASSERT_TRUE(file->Write("deep\n", 5));
    FileTimes times;
    // Counted in 100-nanosecond ticks, as FILETIME counts. The creation and access times stay
    // zero, which means they are not to be set.
    times.modification = 132000000000000000ULL;
    ASSERT_TRUE(file->SetTimes(times));
    ASSERT_TRUE(file->Close());
    EXPECT_TRUE(out->Exists(folder, u"leaf.txt"));
    EXPECT_EQ(Contents(made), "deep\n");

    // The same tree again: the folders are taken as they are.
    std::u16string again;
    // MakeFolder succeeds on a folder that is already there, so saving into an existing tree can
    // go on.
    EXPECT_TRUE(out->MakeFolder(Dir(), u"folder_with_a_long_name_1", again));

    // The modification time reached the file.
    HANDLE handle = CreateFileW(ExtendedLengthPath(made).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME written{};
    EXPECT_TRUE(GetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
    // FILETIME splits the count into two 32-bit halves. Both sides are then divided by 10,000,000
    // to compare whole seconds, here 13,200,000,000, so a file system that stores coarser
    // fractions still passes.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    EXPECT_EQ(ticks / 10000000, times.modification / 10000000);
}

// A recording function takes the place of the system call that sets times, so the test sees which
// pointers were null and can make the call fail at will. A null pointer tells the system to leave
// that time as it is, whereas a pointer to a zero value would not be the same request.
TEST_F(WinOutput, HandsAllThreeTimesToTheSystemAndLeavesZerosAlone) {
    struct Call {
        bool creation, access, modification;
        std::uint64_t c, a, m;
    };
    // Both this list and the answer are captured by reference and declared before the output
    // folder, so they outlive the function object that uses them.
    std::vector<Call> calls;
    BOOL answer = TRUE;
    // A null pointer reads as 0, the same value that marks an unset time in FileTimes, so the tick
    // comparisons below hold for skipped times too.
    auto ticks = [](const FILETIME* t) {
        return t ? (static_cast<std::uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime : 0;
    };
    auto out = MakeWinOutputFolder([&](HANDLE file, const FILETIME* c, const FILETIME* a, const FILETIME* m) {
        calls.push_back({c != nullptr, a != nullptr, m != nullptr, ticks(c), ticks(a), ticks(m)});
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        return answer;
    });
    // The first rows vary which times are non-zero. "never set" expects no call at all, and the
    // last row expects a refusal by the system to turn Close's result to false even though the
    // byte itself was written.
    const struct {
        const char* what;
        FileTimes times;
        bool set;    // SetTimes called at all
        BOOL answer;
        bool closed;  // Close's result
    } cases[] = {
        {"all three", {130000000000000001ULL, 131000000000000002ULL, 132000000000000003ULL}, true, TRUE, true},
        {"no access time", {130000000000000001ULL, 0, 132000000000000003ULL}, true, TRUE, true},
        {"only creation", {130000000000000001ULL, 0, 0}, true, TRUE, true},
        {"never set", {}, false, TRUE, true},
        {"the system refuses", {1, 2, 3}, true, FALSE, false},
    };
    for (const auto& c : cases) {
        // One output folder and one recorder serve all the rows, so calls left from the previous
        // row would break the counts.
        calls.clear();
        answer = c.answer;
        std::u16string made;
        auto file = out->MakeFile(Dir(), u"timed.txt", made);
        ASSERT_TRUE(file) << c.what;
        ASSERT_TRUE(file->Write("x", 1));
        if (c.set) {
            ASSERT_TRUE(file->SetTimes(c.times));
        }
        // The times go on at the close, after the last write.
        EXPECT_TRUE(calls.empty()) << c.what;
        EXPECT_EQ(file->Close(), c.closed) << c.what;
        ASSERT_EQ(calls.size(), c.set ? 1u : 0u) << c.what;
        // Without SetTimes nothing was recorded, so calls[0] below would read past the end of an
        // empty vector.
        if (!c.set) continue;
        EXPECT_EQ(calls[0].creation, c.times.creation != 0) << c.what;
        EXPECT_EQ(calls[0].access, c.times.access != 0) << c.what;
        EXPECT_EQ(calls[0].modification, c.times.modification != 0) << c.what;
        EXPECT_EQ(calls[0].c, c.times.creation) << c.what;
        EXPECT_EQ(calls[0].a, c.times.access) << c.what;
        EXPECT_EQ(calls[0].m, c.times.modification) << c.what;
        // Closed once: a second close sets nothing again.
        file->Close();
        EXPECT_EQ(calls.size(), 1u);
    }
}

// Both MakeFile and MakeFolder must turn down each name: parent steps, separators, drive and
// device forms, reserved device names with or without an extension, a trailing dot or space, and a
// stream suffix.
TEST_F(WinOutput, RefusesNamesThatFailTheComponentCheckAndMakesNothing) {
    auto out = SystemOutputFolder();
    fs::create_directories(m_dir / "inner");
    const std::u16string inner = JoinPath(Dir(), u"inner");
    // The names are tried one level down on purpose: "..\evil.txt" would land beside "inner" if it
    // got through, where the count at the end of the test would find it.
    const std::u16string_view refused[] = {u"..\\evil.txt", u"..", u"a/b", u"C:\\x", u"CON", u"aux.txt",
                                           u"trail.", u"trail ", u"x:stream", u"\\\\?\\C:\\x"};
    for (const auto name : refused) {
        // A marker value shows that a refused call leaves the caller's output path alone.
        std::u16string made = u"untouched";
        EXPECT_FALSE(out->MakeFile(inner, name, made)) << Utf16ToUtf8(name);
        EXPECT_FALSE(out->MakeFolder(inner, name, made)) << Utf16ToUtf8(name);
        EXPECT_EQ(made, u"untouched");
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "inner"));
    // The only entry beside the refused names' target is "inner" itself, so a count of 1 proves
    // that nothing was made in the parent.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(WinOutput, ReplacesAnExistingFileAndRefusesAFolderOfThatName) {
    auto out = SystemOutputFolder();
    std::u16string made;
    auto first = out->MakeFile(Dir(), u"same.txt", made);
    ASSERT_TRUE(first);
    // The first body is 24 bytes and the second 3. If the old content were overwritten without
    // being cut, the file would read "newuch longer first body".
    ASSERT_TRUE(first->Write("a much longer first body", 24));
    ASSERT_TRUE(first->Close());
    auto second = out->MakeFile(Dir(), u"same.txt", made);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Write("new", 3));
    ASSERT_TRUE(second->Close());
    EXPECT_EQ(Contents(made), "new");

    std::u16string folder;
    // A file and a folder never replace one another: the folder is refused where the file stands,
    // and below the file is refused where the folder "Sub" stands.
    EXPECT_FALSE(out->MakeFolder(Dir(), u"same.txt", folder));
    ASSERT_TRUE(out->MakeFolder(Dir(), u"Sub", folder));
    EXPECT_FALSE(out->MakeFile(Dir(), u"Sub", made));
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // exactly when the path begins with the prefix.
    EXPECT_EQ(Narrow(ExtendedLengthPath(folder)).rfind("\\\\?\\", 0), 0u);
}

}  // namespace
}  // namespace vanterra

#endif  // _WIN32
