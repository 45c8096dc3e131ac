#pragma once

#include <windows.h>
#include <commctrl.h>

#include <utility>

namespace vanterra::ui {

// An owned image list. A control given the list borrows it: the list must outlive the
// control's use of it (or be Detach-ed and handed over).
class ImageList {
public:
    ImageList() = default;
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // An empty list of `width` x `height` images (ILC_* flags).
    bool Create(int width, int height, UINT flags, int initial, int grow);
    // A list cut from bitmap resource `bitmapId` of the program into images `width` pixels
    // wide, with `mask` as the transparent colour.
    bool LoadBitmap(UINT bitmapId, int width, int grow, COLORREF mask);
    // A list holding one image: the 32-bpp bitmap resource `bitmapId`, alpha kept.
    bool LoadAlphaBitmap(UINT bitmapId);
    // Appends `bitmap` (the list copies it); returns the new index or -1.
    int Add(HBITMAP bitmap) const;

    int Count() const;
    HIMAGELIST Handle() const { return m_list; }
    void Swap(ImageList& other) noexcept { std::swap(m_list, other.m_list); }
    // Gives up ownership.
    HIMAGELIST Detach();

private:
    void Release();
    HIMAGELIST m_list = nullptr;
};

}  // namespace vanterra::ui
