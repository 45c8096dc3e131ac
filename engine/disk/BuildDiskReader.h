#pragma once
// The rule that turns the image page's choices into the disk reader to open.

#include <memory>
#include <string>

#include "engine/base/MessageSink.h"
#include "engine/disk/readWriteInterface.h"

namespace vanterra {

// The kind of image the image page recorded.
enum class ImageKind : int { None = 0, Vhd = 1, Vdi = 2, Vmdk = 3 };

// The dialog identifier of the image page: only an image chosen there gets a reader.
inline constexpr int kImagePageId = 142;

struct DiskReaderChoice {
    int pageId = 0;                  // the page that chose the image
    ImageKind imageKind = ImageKind::None;
    bool vmdkSplit = false;          // "VmdkSplit"
    bool isDescripter = false;       // "isDescripter"
    std::u16string extentType;       // the extent-type list's text, "SPARSE" or "FLAT"
};

// A new, unopened reader for the choice, or null when the image was not chosen on the image
// page or its kind is none. "isDescripter" wins over "VmdkSplit" and the extent type. The
// reader shows its messages through `messages`, which must outlive it.
std::unique_ptr<readWriteInterface> BuildDiskReader(const DiskReaderChoice& choice, MessageSink* messages);

}  // namespace vanterra
