#pragma once

#include <windows.h>

#include "app/ui/Button.h"
#include "app/ui/ImageList.h"

namespace vanterra::ui {

// A push button of a page showing a picture beside (or instead of) its text: a 32-bpp bitmap
// resource with alpha, set with BCM_SETIMAGELIST. The tooltip comes from the page's ToolTip.
class ImageButton : public Button {
public:
    ImageButton() = default;
    ~ImageButton();
    ImageButton(const ImageButton&) = delete;
    ImageButton& operator=(const ImageButton&) = delete;

    // Shows bitmap resource `bitmapId` on the attached button; false when it cannot be loaded.
    bool SetImage(UINT bitmapId);
    // The image list the button reports (BCM_GETIMAGELIST), null when none.
    HIMAGELIST ButtonImageList() const;

private:
    ImageList m_images;
};

}  // namespace vanterra::ui
