#include "app/ui/ImageButton.h"

#include <commctrl.h>

namespace vanterra::ui {

ImageButton::~ImageButton() {
    // The button must not draw from the list after it is freed.
    if (m_hwnd && IsWindow(m_hwnd) && m_images.Handle()) {
        BUTTON_IMAGELIST none{};
        none.himl = nullptr;
        Send(BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&none));
    }
}

bool ImageButton::SetImage(UINT bitmapId) {
    ImageList images;
    if (!m_hwnd || !images.LoadAlphaBitmap(bitmapId)) return false;
    BUTTON_IMAGELIST setting{};
    setting.himl = images.Handle();
    setting.margin = RECT{3, 1, 3, 1};
    setting.uAlign = GetWindowTextLengthW(m_hwnd) > 0 ? BUTTON_IMAGELIST_ALIGN_LEFT : BUTTON_IMAGELIST_ALIGN_CENTER;
    if (!Send(BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&setting))) return false;
    // The button now holds the new list; the old one (if any) goes when `images` does.
    m_images.Swap(images);
    return true;
}

HIMAGELIST ImageButton::ButtonImageList() const {
    BUTTON_IMAGELIST setting{};
    if (!Send(BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&setting))) return nullptr;
    return setting.himl;
}

}  // namespace vanterra::ui
