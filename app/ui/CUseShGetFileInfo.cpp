/*
 * Asks the shell for positions in its small system image list and remembers the answers, so that a
 * folder or an extension already known costs only a map or field lookup. The two overrides forward
 * to the wide-string methods, which check the cache under the mutex, query the shell with the
 * mutex released, then lock again to store.
 */
#include "app/ui/CUseShGetFileInfo.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cwctype>

#include "engine/base/Utf16.h"

namespace vanterra::ui {
namespace {

// The shell wants COM on the asking thread; it stays initialised for the thread's life.
void InitialiseComOnce() {
    thread_local const bool initialised = SUCCEEDED(CoInitialize(nullptr));
    (void)initialised;
}

// ".txt" of "Name.TXT" (lower case), "" when the name has none.
std::wstring ExtensionOf(const std::wstring& name) {
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::size_t dot = name.find_last_of(L'.');
    // A dot before the last separator belongs to a folder: in "C:\a.b\file" the dot is at 4 and
    // the slash at 6, so the result is empty.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
    std::wstring extension = name.substr(dot);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

int SmallIconIndex(const wchar_t* name, DWORD attributes) {
    SHFILEINFOW info{};
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes passed in and does
    // not look for the file on disk.
    SHGetFileInfoW(name, attributes, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (info.hIcon) DestroyIcon(info.hIcon);
    return info.iIcon;
}

}  // namespace

HIMAGELIST CUseShGetFileInfo::GetSystemImageList() {
    InitialiseComOnce();
    wchar_t root[MAX_PATH + 1] = L"C:\\";
    // Cuts "C:\Windows" down to "C:\", a path that exists, as this query runs without
    // SHGFI_USEFILEATTRIBUTES.
    if (GetWindowsDirectoryW(root, MAX_PATH) != 0) PathStripToRootW(root);
    SHFILEINFOW info{};
    const auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(root, 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (info.hIcon) DestroyIcon(info.hIcon);
    return list;
}

int CUseShGetFileInfo::GetFileIconIndex(const std::wstring& name) {
    const std::wstring extension = ExtensionOf(name);
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_byExtension.find(extension);
        if (found != m_byExtension.end()) return found->second;
    }
    InitialiseComOnce();
    const std::wstring probe = L"file" + extension;
    const int index = SmallIconIndex(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::lock_guard lock(m_mutex);
    // Two threads can miss the same extension and both ask the shell; emplace keeps the entry
    // stored first.
    m_byExtension.emplace(extension, index);
    return index;
}

int CUseShGetFileInfo::GetFolderIconIndex() {
    {
        std::lock_guard lock(m_mutex);
        if (m_folderIndex >= 0) return m_folderIndex;
    }
    InitialiseComOnce();
    const int index = SmallIconIndex(L"dd", FILE_ATTRIBUTE_DIRECTORY);
    std::lock_guard lock(m_mutex);
    m_folderIndex = index;
    return index;
}

int CUseShGetFileInfo::FolderIconIndex() {
    return GetFolderIconIndex();
}

int CUseShGetFileInfo::FileIconIndex(std::u16string_view name) {
    return GetFileIconIndex(Utf16ToWide(name));
}

}  // namespace vanterra::ui
