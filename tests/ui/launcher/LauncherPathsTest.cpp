#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/launcher/LauncherPaths.h"

namespace vanterra {
namespace {

// Wine starts no program from a folder longer than MAX_PATH, so the growth is shown here from
// buffers far too small for this test's own path.
TEST(LauncherPaths, ModulePathGrowsInsteadOfCutting) {
    const std::wstring path = ModulePath();
    ASSERT_FALSE(path.empty());
    const std::wstring name = L"\\launcher_ui_tests.exe";
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    const DWORD size = static_cast<DWORD>(path.size());
    for (const DWORD firstTry : {DWORD{0}, DWORD{1}, DWORD{5}, size, size + 1})
        EXPECT_EQ(ModulePath(firstTry), path) << firstTry;
}

TEST(LauncherPaths, FolderIsUpToTheLastBackslash) {
    EXPECT_EQ(FolderOf(L"C:\\Program Files\\Vanterra\\VanterraLauncher.exe"), L"C:\\Program Files\\Vanterra\\");
    EXPECT_EQ(FolderOf(L"\\\\server\\share\\VanterraLauncher.exe"), L"\\\\server\\share\\");
    EXPECT_EQ(FolderOf(L"C:\\"), L"C:\\");
    EXPECT_EQ(FolderOf(L"VanterraLauncher.exe"), L"");
}

}  // namespace
}  // namespace vanterra
