#pragma once

#include <windows.h>

#include <string>

namespace vanterra::ui {

// An owned GDI font; controls that show it must not outlive it.
class Font {
public:
    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A font of `height` logical units (as CreateFontW takes it), `weight` (FW_*), not italic,
    // not underlined, ANSI character set, default precision and quality, FF_SWISS pitch and
    // family, with the face `face`. Replaces a font made before.
    bool Create(int height, int weight, const std::wstring& face);
    // The font `base` with an underline, for link texts.
    bool CreateUnderlined(HFONT base);

    HFONT Handle() const { return m_font; }

private:
    void Release();
    HFONT m_font = nullptr;
};

}  // namespace vanterra::ui
