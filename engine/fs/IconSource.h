#pragma once
// Icon indices into the one shared small image list that the tree and the file list use:
// one index for folders and one per file type, found through the name's extension alone.

#include <string_view>

namespace vanterra {

class IconSource {
public:
    virtual ~IconSource() = default;
    virtual int FolderIconIndex() = 0;
    virtual int FileIconIndex(std::u16string_view name) = 0;
};

}  // namespace vanterra
