/*
 * Reads and writes single properties of header items through HDITEMW, whose mask names the one
 * field each message carries.
 */
#include "app/ui/HeaderCtrl.h"

namespace vanterra::ui {

int HeaderCtrl::Count() const {
    return static_cast<int>(Send(HDM_GETITEMCOUNT));
}

void HeaderCtrl::SetImageList(HIMAGELIST list) const {
    Send(HDM_SETIMAGELIST, HDSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}

int HeaderCtrl::ItemImage(int index) const {
    HDITEMW item{};
    item.mask = HDI_IMAGE;
    if (!Send(HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return -1;
    return item.iImage;
}

void HeaderCtrl::SetItemImage(int index, int image) const {
    HDITEMW item{};
    item.mask = HDI_IMAGE;
    item.iImage = image;
    Send(HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int HeaderCtrl::ItemFormat(int index) const {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    // 0 also stands for a failed read, so it cannot be told from a format without flags.
    if (!Send(HDM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return 0;
    return item.fmt;
}

void HeaderCtrl::SetItemFormat(int index, int format) const {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    // Replaces the whole format: to add a flag, a caller combines it with what ItemFormat
    // returned, or the alignment and other bits are lost.
    item.fmt = format;
    Send(HDM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

RECT HeaderCtrl::ItemRect(int index) const {
    // Zeroed first, so a failed request gives an empty rectangle.
    RECT rect{};
    Send(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
    return rect;
}

}  // namespace vanterra::ui
