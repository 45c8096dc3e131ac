/*
 * Tests the launcher from outside, as a separate process driven by window messages. Each table row
 * fills a fresh folder with the launcher, marker programs and perhaps a prog.inf, then starts the
 * launcher in a job, clicks its dialog and answers its message boxes. The outcome is read from
 * three places: the exit code and message texts, the job's process count, and the marker files.
 * The fixture owns the folder and the test body owns the process, so the process and its job go
 * first and the folder's files are free to be deleted.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/res/LauncherResource.h"

// The real VanterraLauncher.exe, run in a folder of its own beside copies of a marker program
// (which writes "<its name>.marker" beside itself): the test clicks the dialog like a user
// and answers every message box, so nothing ever waits for a person.
namespace vanterra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An upper limit for a slow machine. Waits return as soon as their condition holds, so the full
// minute is spent just on a failure.
constexpr auto kPatience = 60s;

// Gives an empty string when the variable is missing, empty or too long: for a buffer that is too
// small the call returns the needed size, hence the test against 4096. Forward slashes are turned,
// so C:/out/a.exe becomes C:\out\a.exe.
std::wstring FromEnvironment(const wchar_t* name) {
    wchar_t value[4096];
    const DWORD length = GetEnvironmentVariableW(name, value, 4096);
    if (length == 0 || length >= 4096) return {};
    std::wstring path(value, length);
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64];
    const int length = GetClassNameW(window, name, 64);
    // Built from the returned length, so a failed call gives an empty string instead of reading an
    // unset buffer.
    return std::wstring(name, static_cast<size_t>(length > 0 ? length : 0));
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024];
    const int length = GetWindowTextW(window, text, 1024);
    return std::wstring(text, static_cast<size_t>(length > 0 ? length : 0));
}

// Polls until the check gives a value or the patience runs out.
template <typename Check>
auto WaitFor(Check check, std::chrono::milliseconds patience = kPatience) -> decltype(check()) {
    const auto end = Clock::now() + patience;
    for (;;) {
        // The check runs before the clock is looked at, so it runs at least once. After a timeout
        // the caller gets the last empty value: a null window, false or an empty optional.
        auto value = check();
        if (value || Clock::now() >= end) return value;
        std::this_thread::sleep_for(50ms);
    }
}

// A fresh folder under the temp folder, removed again at the end. Its name has a letter that
// no 8-bit code page holds, so any narrowing of the launcher's own path shows.
class LaunchFolder {
public:
    // The process id keeps parallel runs apart and the counter keeps folders within one run apart,
    // as in "1234-1" and "1234-2". The path ends in a backslash, so file names are simply
    // appended.
    LaunchFolder() {
        static int count = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + L"vanterra launcher \u03A9 " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count) + L"\\";
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    // RemoveDirectoryW takes empty folders only, so the files go first. The attribute test skips
    // "." and "..". A program that is still running cannot be deleted, which is why the test waits
    // for the job to empty.
    ~LaunchFolder() {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((m_path + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((m_path + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(m_path.c_str());
    }
    LaunchFolder(const LaunchFolder&) = delete;
    LaunchFolder& operator=(const LaunchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    bool Put(const std::wstring& source, const std::wstring& name) const {
        return CopyFileW(source.c_str(), (m_path + name).c_str(), FALSE) != FALSE;
    }
    bool Write(const std::wstring& name, const std::string& bytes) const {
        const HANDLE file = CreateFileW((m_path + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        // A short write counts as a failure, so that no test runs with half a prog.inf.
        const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
        CloseHandle(file);
        return ok;
    }
    // Gives nothing while the file does not exist, which lets WaitFor poll for a marker. Reads at
    // most 256 bytes.
    std::optional<std::string> Read(const std::wstring& name) const {
        const HANDLE file = CreateFileW((m_path + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return std::nullopt;
        char buffer[256];
        DWORD got = 0;
        const BOOL ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr);
        CloseHandle(file);
        if (!ok) return std::nullopt;
        return std::string(buffer, got);
    }
    // Names without the folder, in the order the file system reports them; empty when there are
    // none.
    std::vector<std::wstring> Markers() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((m_path + L"*.marker").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do names.emplace_back(found.cFileName);
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return names;
    }

private:
    std::wstring m_path;
};

// The launcher started from its folder (with another working folder) inside a job object: the
// job counts every process the launcher starts and ends them all when the test is done.
class LauncherProcess {
public:
    // The launcher is created suspended and put into the job before its first instruction runs;
    // otherwise it could start a program that the job neither counts nor ends. If creation fails,
    // m_process stays zero and Started() is false.
    explicit LauncherProcess(const LaunchFolder& folder) : m_job(CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));

        wchar_t elsewhere[MAX_PATH];
        // The working folder holds no prog.inf or marker programs of this test, so the launcher
        // has to find them through its own path.
        GetTempPathW(MAX_PATH, elsewhere);
        const std::wstring exe = folder.Path() + L"VanterraLauncher.exe";
        // CreateProcessW may write to the command line, so it gets a string of its own. The quotes
        // are needed because the folder name has blanks.
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                           elsewhere, &startup, &m_process)) {
            AssignProcessToJobObject(m_job, m_process.hProcess);
            ResumeThread(m_process.hThread);
        }
    }
    ~LauncherProcess() {
        if (m_process.hProcess) {
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
        // Closing the last handle of the job ends whatever still runs in it, for instance a
        // launcher left waiting at a message box after a failed assertion.
        CloseHandle(m_job);
    }
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    bool Started() const { return m_process.hProcess != nullptr; }

    // The result is null if no visible dialog appears in time, so check it before sending anything
    // to it.
    HWND WaitForDialog() const {
        return WaitFor([this] { return FindWindowOfLauncher(true); });
    }

    // Waits for the launcher to end, answering each message box it shows; returns their texts,
    // or nothing when it did not end in time.
    std::optional<std::vector<std::wstring>> WaitForExitAnsweringMessages() const {
        std::vector<std::wstring> texts;
        const auto end = Clock::now() + kPatience;
        // The 50 ms wait for the process also paces the search for message boxes.
        while (WaitForSingleObject(m_process.hProcess, 50) == WAIT_TIMEOUT) {
            if (Clock::now() >= end) return std::nullopt;
            if (const HWND box = FindWindowOfLauncher(false)) {
                texts.push_back(MessageTextOf(box));
                // Presses OK without waiting for the launcher to handle it.
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                // The box takes a moment to go; don't read it twice.
                WaitFor([box] { return !IsWindow(box); }, 10s);
            }
        }
        return texts;
    }

    // Meaningful after the launcher has ended; until then it gives STILL_ACTIVE.
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

    // Processes the launcher started (the job holds the launcher and its children).
    DWORD ProcessesStarted() const { return Accounting().TotalProcesses - 1; }
    bool AllEnded() const { return Accounting().ActiveProcesses == 0; }

private:
    // TotalProcesses still counts processes that have ended, while ActiveProcesses drops as they
    // go. So a marker program that finished quickly is still seen as started.
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr);
        return info;
    }

    // The launcher's dialog (it has the radio buttons) or its message box (it has not).
    HWND FindWindowOfLauncher(bool dialog) const {
        Search search{m_process.dwProcessId, dialog, nullptr};
        EnumWindows(&LauncherProcess::MatchWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    struct Search {
        DWORD processId;
        bool dialog;
        HWND found;
    };

    // Called for each top-level window until it returns FALSE, which stops the search at the first
    // match. Dialogs and message boxes share the class #32770, and here the caption too, so
    // process, class and caption alone do not tell them apart.
    static BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
        auto& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.processId || !IsWindowVisible(window) || ClassOf(window) != L"#32770" ||
            TextOf(window) != L"Vanterra Launcher")
            return TRUE;
        // A message box has no such button: looking for the dialog, false differs from true and
        // the search goes on; looking for a box, false equals false and it is taken.
        if ((GetDlgItem(window, IDC_RADIO_64BIT) != nullptr) != search.dialog) return TRUE;
        search.found = window;
        return FALSE;
    }

    static std::wstring MessageTextOf(HWND box) {
        std::wstring text;
        EnumChildWindows(box, &LauncherProcess::FirstStaticText, reinterpret_cast<LPARAM>(&text));
        return text;
    }

    static BOOL CALLBACK FirstStaticText(HWND child, LPARAM data) {
        auto& text = *reinterpret_cast<std::wstring*>(data);
        // A Static without text leaves the string empty, so the next one is tried. After the first
        // text the rest are ignored.
        if (text.empty() && ClassOf(child) == L"Static") text = TextOf(child);
        return TRUE;
    }

    HANDLE m_job;
    PROCESS_INFORMATION m_process{};
};

// The message carries no pointers, so it also works on a window of another process.
bool IsChecked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// prog.inf as an editor in the system's 8-bit code page saves it.
std::optional<std::string> Ansi(const std::wstring& text) {
    // WideCharToMultiByte treats a length of 0 as an error, yet an empty prog.inf is a valid case.
    if (text.empty()) return std::string();
    BOOL lossy = FALSE;
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lossy);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), length, nullptr, &lossy);
    if (lossy) return std::nullopt;
    return bytes;
}

enum class Action { Ok, Cancel, CloseBox };

// A row expects a started program, a message, or neither for Cancel and the close box. An absent
// progInf means no file, while an empty string means a file of 0 bytes.
struct RoadCase {
    const char* what;
    std::optional<std::wstring> progInf;  // none: no prog.inf at all
    std::vector<int> clicks;              // radio buttons, in order
    Action action;
    std::wstring started;                 // the program that must run, or none
    std::wstring message;                 // the message the launcher must show, or none
    std::wstring extraProgram = {};       // another copy of the marker program
};

class LauncherRoad : public testing::TestWithParam<RoadCase> {
protected:
    void SetUp() override {
        const std::wstring launcher = FromEnvironment(L"VANTERRA_LAUNCHER");
        m_marker = FromEnvironment(L"VANTERRA_MARKER_TARGET");
        ASSERT_FALSE(launcher.empty()) << "VANTERRA_LAUNCHER names the launcher to test";
        ASSERT_FALSE(m_marker.empty()) << "VANTERRA_MARKER_TARGET names the marker program";
        ASSERT_TRUE(m_folder.Put(launcher, L"VanterraLauncher.exe"));
        // Both programs are the same marker under two names; the name of the marker file tells
        // which one ran.
        ASSERT_TRUE(m_folder.Put(m_marker, L"Marker32.exe"));
        ASSERT_TRUE(m_folder.Put(m_marker, L"Marker64.exe"));
        if (!GetParam().extraProgram.empty()) {
            ASSERT_TRUE(m_folder.Put(m_marker, GetParam().extraProgram));
        }
    }

    std::wstring m_marker;
    LaunchFolder m_folder;
};

TEST_P(LauncherRoad, StartsTheChosenProgramOrSaysWhyNot) {
    const RoadCase& c = GetParam();
    SCOPED_TRACE(c.what);
    if (c.progInf) {
        const std::optional<std::string> bytes = Ansi(*c.progInf);
        if (!bytes) {
            GTEST_SKIP() << "the system's code page cannot hold the names";
        }
        ASSERT_TRUE(m_folder.Write(L"prog.inf", *bytes));
    }

    LauncherProcess launcher(m_folder);
    ASSERT_TRUE(launcher.Started());
    const HWND dialog = launcher.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsChecked(dialog, IDC_RADIO_64BIT));
    EXPECT_FALSE(IsChecked(dialog, IDC_RADIO_32BIT));
    for (const int id : c.clicks) {
        // Sent, so the launcher has finished handling the click when the checks below read the
        // buttons.
        SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
        const int other = id == IDC_RADIO_32BIT ? IDC_RADIO_64BIT : IDC_RADIO_32BIT;
        EXPECT_TRUE(IsChecked(dialog, id));
        EXPECT_FALSE(IsChecked(dialog, other));
    }
    // Posted, not sent: the launcher may show a message box before it answers.
    switch (c.action) {
    case Action::Ok:
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        break;
    case Action::Cancel:
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        break;
    case Action::CloseBox:
        // The same command that the caption's close box produces.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }

    const auto messages = launcher.WaitForExitAnsweringMessages();
    ASSERT_TRUE(messages.has_value()) << "the launcher did not end";
    EXPECT_EQ(launcher.ExitCode(), 0u);
    if (c.message.empty()) {
        // The text after << is evaluated when the check fails, and then front() exists.
        EXPECT_TRUE(messages->empty()) << "unexpected message: " << testing::PrintToString(messages->front());
    } else {
        // Comparing with a list of one also rejects a message shown twice.
        EXPECT_EQ(*messages, std::vector<std::wstring>{c.message});
    }

    if (c.started.empty()) {
        // Everything the launcher starts, it starts before it ends: the job knows by now.
        EXPECT_EQ(launcher.ProcessesStarted(), 0u);
        EXPECT_TRUE(m_folder.Markers().empty());
    } else {
        // Marker64.exe becomes Marker64.marker: the text is cut at the last dot.
        const std::wstring marker = c.started.substr(0, c.started.rfind(L'.')) + L".marker";
        // The started program runs on its own and may write its marker after the launcher has
        // ended, hence the wait.
        const auto content = WaitFor([&] { return m_folder.Read(marker); });
        ASSERT_TRUE(content.has_value()) << "not started: " << testing::PrintToString(c.started);
        EXPECT_EQ(*content, "arguments=0");
        EXPECT_EQ(launcher.ProcessesStarted(), 1u);
        EXPECT_EQ(m_folder.Markers(), std::vector<std::wstring>{marker});
    }
    // Lets the marker program finish so that its file can be deleted with the folder. A timeout
    // needs no check, since closing the job ends what is left.
    WaitFor([&] { return launcher.AllEnded(); });
}

// The 32-bit name stands before the star, the 64-bit name after it.
const std::wstring kBoth = L"Marker32.exe*Marker64.exe";

// Test names may hold just letters, digits and underscores, so they come from the row number, and
// the description goes into the trace. The non-ASCII row needs extraProgram because the fixture
// makes no copy under that name; the Vanished.exe row relies on no such copy being there.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherRoad,
    testing::Values(
        RoadCase{"OK starts the 64-bit program by default", kBoth, {}, Action::Ok, L"Marker64.exe", L""},
        RoadCase{"32-bit ticked", kBoth, {IDC_RADIO_32BIT}, Action::Ok, L"Marker32.exe", L""},
        RoadCase{"32-bit, then 64-bit ticked", kBoth, {IDC_RADIO_32BIT, IDC_RADIO_64BIT}, Action::Ok,
                 L"Marker64.exe", L""},
        RoadCase{"line break at the end", kBoth + L"\r\n", {}, Action::Ok, L"Marker64.exe", L""},
        RoadCase{"blanks around the names", L" Marker32.exe * Marker64.exe \n", {IDC_RADIO_32BIT}, Action::Ok,
                 L"Marker32.exe", L""},
        RoadCase{"non-ASCII name", L"Marker32.exe*M\u00E4rker64.exe", {}, Action::Ok, L"M\u00E4rker64.exe", L"",
                 L"M\u00E4rker64.exe"},
        RoadCase{"Cancel", kBoth, {IDC_RADIO_32BIT}, Action::Cancel, L"", L""},
        RoadCase{"close box", kBoth, {}, Action::CloseBox, L"", L""},
        RoadCase{"no prog.inf", std::nullopt, {}, Action::Ok, L"", L"Cannot open prog.inf"},
        RoadCase{"empty prog.inf", L"", {}, Action::Ok, L"", L"prog.inf is not valid: no * found"},
        RoadCase{"no star", L"Marker32.exe Marker64.exe", {}, Action::Ok, L"", L"prog.inf is not valid: no * found"},
        RoadCase{"no 64-bit name", L"Marker32.exe*\r\n", {}, Action::Ok, L"",
                 L"prog.inf names no program for the selected version"},
        RoadCase{"no 32-bit name", L"*Marker64.exe", {IDC_RADIO_32BIT}, Action::Ok, L"",
                 L"prog.inf names no program for the selected version"},
        RoadCase{"program missing", L"Marker32.exe*Vanished.exe", {}, Action::Ok, L"",
                 L"Cannot start Vanished.exe"}),
    [](const testing::TestParamInfo<RoadCase>& param) { return "Case" + std::to_string(param.index); });

}  // namespace
}  // namespace vanterra
