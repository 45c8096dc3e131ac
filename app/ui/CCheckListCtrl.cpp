#include "app/ui/CCheckListCtrl.h"

#include "app/ui/WindowSubclass.h"

namespace vanterra::ui {
namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

}  // namespace

CCheckListCtrl::~CCheckListCtrl() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        RemoveSubclass(m_hwnd);
        // The header may outlive this object by a moment; it must not draw from a freed list.
        if (m_header.Handle() && IsWindow(m_header.Handle())) m_header.SetImageList(nullptr);
    }
}

BOOL CCheckListCtrl::Init() {
    if (m_bInitialized) return TRUE;
    Bind(m_hwnd);
    m_header.Attach(ListView::Header());
    InstallSubclass(m_hwnd, ListProc, this);
    m_imageList.LoadBitmap(kHeaderBitmap, 16, 3, kMagenta);
    m_header.SetImageList(m_imageList.Handle());
    m_header.SetItemFormat(0, m_header.ItemFormat(0) | HDF_IMAGE);
    m_header.SetItemImage(0, kHeaderCleared);
    m_bInitialized = TRUE;
    return TRUE;
}

void CCheckListCtrl::SyncHeader() {
    if (m_bInitialized) RecomputeHeader();
}

void CCheckListCtrl::SetAllRows(bool ticked) {
    // Each row's change comes back as LVN_ITEMCHANGED; working the header out on each of them
    // would make one click cost rows x rows.
    m_bulkSet = true;
    m_changedDuringBulk = false;
    // Row -1: every row in one call.
    SetStateImage(-1, ticked ? 2 : 1);
    m_bulkSet = false;
    if (m_changedDuringBulk) RecomputeHeader();
}

LRESULT CCheckListCtrl::OnItemChanged(const NMLISTVIEW& change) {
    if (!m_bInitialized || change.uChanged != LVIF_STATE) return 0;
    if (m_bulkSet) {
        m_changedDuringBulk = true;
        return 0;
    }
    RecomputeHeader();
    return 0;
}

void CCheckListCtrl::RecomputeHeader() {
    ++m_headerRecomputes;
    const int rows = Count();
    bool anyCleared = false;
    for (int row = 0; row < rows && !anyCleared; ++row) anyCleared = StateImage(row) == 1;
    m_header.SetItemImage(0, anyCleared ? kHeaderCleared : kHeaderTicked);
}

bool CCheckListCtrl::OnReflectedNotify(const NMHDR& header, LRESULT& result) {
    if (header.code != LVN_ITEMCHANGED) return false;
    result = OnItemChanged(reinterpret_cast<const NMLISTVIEW&>(header));
    // The page may want to see row changes too.
    return false;
}

LRESULT CCheckListCtrl::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* self) {
    auto* list = static_cast<CCheckListCtrl*>(self);
    if (message == WM_NOTIFY) {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        if (header.hwndFrom == list->m_header.Handle() && header.code == static_cast<UINT>(HDN_ITEMCLICKW))
            list->m_header.OnItemClicked(reinterpret_cast<const NMHEADERW&>(header), *list);
    }
    return CallPreviousProc(window, message, wParam, lParam);
}

}  // namespace vanterra::ui
