/*
 * Holds one owned common-controls image list and frees it in the destructor. Creating or loading
 * first destroys the list held before, so a failed call leaves the wrapper empty. Add and Count
 * accept that empty state, and Detach hands the list out without destroying it.
 */
#include "app/ui/ImageList.h"

namespace vanterra::ui {

ImageList::~ImageList() {
    Release();
}

void ImageList::Release() {
    if (m_list) ImageList_Destroy(m_list);
    m_list = nullptr;
}

bool ImageList::Create(int width, int height, UINT flags, int initial, int grow) {
    Release();
    m_list = ImageList_Create(width, height, flags, initial, grow);
    return m_list != nullptr;
}

bool ImageList::LoadBitmap(UINT bitmapId, int width, int grow, COLORREF mask) {
    Release();
    m_list = ImageList_LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(bitmapId), width, grow, mask,
                                  IMAGE_BITMAP, LR_CREATEDIBSECTION);
    return m_list != nullptr;
}

bool ImageList::LoadAlphaBitmap(UINT bitmapId) {
    Release();
    const auto bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(bitmapId),
                                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap) return false;
    BITMAP shape{};
    GetObjectW(bitmap, sizeof(shape), &shape);
    // The image takes the bitmap's own size: a 24 x 24 bitmap gives a list of one 24 x 24 image.
    // If Add fails, the list is dropped so that the null test below reports failure.
    if (Create(shape.bmWidth, shape.bmHeight, ILC_COLOR32, 1, 0) && Add(bitmap) < 0) Release();
    DeleteObject(bitmap);
    return m_list != nullptr;
}

int ImageList::Add(HBITMAP bitmap) const {
    return m_list ? ImageList_Add(m_list, bitmap, nullptr) : -1;
}

int ImageList::Count() const {
    return m_list ? ImageList_GetImageCount(m_list) : 0;
}

HIMAGELIST ImageList::Detach() {
    const HIMAGELIST list = m_list;
    m_list = nullptr;
    return list;
}

}  // namespace vanterra::ui
