/*
 * Makes and frees one GDI font, either from explicit values or as an underlined copy of another
 * font.
 */
#include "app/ui/Font.h"

namespace vanterra::ui {

Font::~Font() {
    Release();
}

void Font::Release() {
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
}

bool Font::Create(int height, int weight, const std::wstring& face) {
    Release();
    m_font = CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, face.c_str());
    return m_font != nullptr;
}

bool Font::CreateUnderlined(HFONT base) {
    LOGFONTW description{};
    // A null base stands for the stock GUI font.
    if (!base) base = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (GetObjectW(base, sizeof(description), &description) == 0) return false;
    description.lfUnderline = TRUE;
    // Released only after base was read, so base may be this object's own font, and a failed read
    // keeps the old one.
    Release();
    m_font = CreateFontIndirectW(&description);
    return m_font != nullptr;
}

}  // namespace vanterra::ui
