#pragma once

#include <windows.h>
#include <commctrl.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/fs/IconSource.h"

namespace vanterra::ui {

// Icons from the shell's small system image list: the list itself, a folder's index and a
// file's index by its name's extension (the file need not exist). Any thread may ask; each
// thread initialises COM once before its first question. Indices are kept per extension.
class CUseShGetFileInfo : public IconSource {
public:
    // The shell's small system image list (owned by the shell: never destroy it).
    HIMAGELIST GetSystemImageList();
    int GetFileIconIndex(const std::wstring& name);
    int GetFolderIconIndex();

    int FolderIconIndex() override;
    int FileIconIndex(std::u16string_view name) override;

private:
    std::mutex m_mutex;
    std::unordered_map<std::wstring, int> m_byExtension;
    int m_folderIndex = -1;
};

}  // namespace vanterra::ui
