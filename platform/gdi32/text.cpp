// Fonts and text through pango: the face mapping, layouts, measuring and drawing.
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/call_boundary.h"
#include "platform/base/utf8.h"
#include "platform/gdi32/gdi_object.h"

namespace win::gdi {
namespace {

// Dialog faces of the platform map to an installed face with close metrics.
const char* FamilyFor(const char* face)
{
    // Compared case-insensitively, and the empty face counts too. Any other face goes to pango
    // unchanged, while these get a comma-separated list of fallback families.
    static const char* const SANS_FACES[] = {"MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif",
                                             "Tahoma",        "Arial",        "System",         ""};
    for (const char* sans : SANS_FACES)
        if (strcasecmp(face, sans) == 0)
            return "Liberation Sans, DejaVu Sans, sans";
    return face;
}

// Sets gray antialiasing, slight hinting and hinted metrics, so advances round to whole pixels.
// The resolution is fixed at 96 for every layout, whatever the screen reports.
void UseCrispText(PangoContext* context)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    pango_cairo_context_set_resolution(context, 96);
    cairo_font_options_destroy(options);
}

cairo_t* MeasuringCairo()
{
    // thread_local, so each thread measures on its own 1x1 surface and needs no lock. The surface
    // is destroyed when the thread ends.
    thread_local struct Measuring {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        ~Measuring()
        {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    } measuring;
    return measuring.cr;
}

// A null or non-font handle falls back to the stock GUI font, which GetStockObject registers on
// demand, so the result is never null. The reference is valid while that font object lives.
const LOGFONTA& FontOf(HFONT font)
{
    GdiObject* object = Lookup(font);
    if (!object || object->kind != ObjectKind::Font)
        object = Lookup(GetStockObject(DEFAULT_GUI_FONT));
    return object->font;
}

}  // namespace

PangoFontDescription* DescribeFont(HFONT font)
{
    const LOGFONTA& lf = FontOf(font);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FamilyFor(lf.lfFaceName));
    // A negative height is taken as the pixel size, a positive one is scaled by 0.85, and 0 gives
    // 11. So -11 gives 11 px and 20 gives 17 px.
    double pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight > 0 ? lf.lfHeight * 0.85 : 11;
    pango_font_description_set_absolute_size(description, pixels * PANGO_SCALE);
    // lfWeight uses the same scale as PangoWeight, so 400 and 700 carry straight across; 0 means
    // normal.
    pango_font_description_set_weight(description, PangoWeight(lf.lfWeight ? lf.lfWeight : FW_NORMAL));
    pango_font_description_set_style(description, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

PangoLayout* MakeLayout(cairo_t* cr, HFONT font, std::string_view text, bool prefix)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    UseCrispText(pango_layout_get_context(layout));
    pango_cairo_update_layout(cr, layout);
    PangoFontDescription* description = DescribeFont(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);

    // Invalid UTF-8 bytes are shown as U+FFFD.
    std::string shown;
    int mnemonic = -1;
    int mnemonicEnd = -1;
    // Builds the shown text and the byte range of the mnemonic. "&File" becomes "File" with byte 0
    // underlined, "A&&B" becomes "A&B", and a lone trailing & is kept. Only the first marked
    // character is underlined, although later single & signs are still dropped.
    for (size_t i = 0; i < text.size();) {
        bool marked = false;
        if (prefix && text[i] == '&' && i + 1 < text.size()) {
            ++i;
            marked = text[i] != '&' && mnemonic < 0;
        }
        if (marked)
            mnemonic = int(shown.size());
        // Offsets count bytes of shown, the unit pango attributes use.
        i += AppendValidChar(shown, text.substr(i));
        if (marked)
            mnemonicEnd = int(shown.size());
    }
    pango_layout_set_text(layout, shown.data(), int(shown.size()));

    const LOGFONTA& lf = FontOf(font);
    PangoAttrList* attributes = pango_attr_list_new();
    if (lf.lfUnderline)
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (lf.lfStrikeOut)
        pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
    if (mnemonic >= 0) {
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = mnemonic;
        underline->end_index = mnemonicEnd;
        pango_attr_list_insert(attributes, underline);
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    return layout;
}

int FontLineHeight(HFONT font)
{
    // Measures "Ay", which has both a capital and a descender, to get a full line's height.
    PangoLayout* layout = MakeLayout(MeasuringCairo(), font, "Ay", false);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return height;
}

SIZE MeasureText(HFONT font, std::string_view text)
{
    PangoLayout* layout = MakeLayout(MeasuringCairo(), font, text, false);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // Empty text still reports one line's height, so it keeps a usable height in layout.
    return SIZE{logical.width, text.empty() ? FontLineHeight(font) : logical.height};
}

}  // namespace win::gdi

namespace win {
namespace {

// Paints the text background when the context's mode is opaque.
void FillTextBackground(HDC dc, int x, int y, int width, int height)
{
    if (GetBkMode(dc) != OPAQUE)
        return;
    // The context has no getter for its background colour, so the colour is read by setting a
    // value and putting the old one straight back.
    COLORREF background = SetBkColor(dc, 0);
    SetBkColor(dc, background);
    gdi::FillBox(gdi::DcCairo(dc), x, y, width, height, background);
}

}  // namespace

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size)
{
    return CallBoundary(BOOL(FALSE), [&]() -> BOOL {
        // Unlike DrawTextA, this refuses a negative length. Null text is allowed only with length
        // 0.
        if (!dc || !size || (!text && length > 0) || length < 0)
            return FALSE;
        *size = gdi::MeasureText(gdi::DcFont(dc), std::string_view(text ? text : "", length));
        return TRUE;
    });
}

int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format)
{
    return CallBoundary(0, [&]() -> int {
        cairo_t* cr = gdi::DcCairo(dc);
        if (!cr || !text || !rect)
            return 0;
        // A negative length means text is NUL-terminated.
        std::string_view view = length < 0 ? std::string_view(text) : std::string_view(text, length);
        PangoLayout* layout = gdi::MakeLayout(cr, gdi::DcFont(dc), view, !(format & DT_NOPREFIX));
        int boxWidth = rect->right - rect->left;
        if (format & DT_SINGLELINE) {
            pango_layout_set_single_paragraph_mode(layout, TRUE);
        } else if (format & DT_WORDBREAK) {
            // The wrap width is held to at least 1 pixel, even for an empty or inverted box.
            pango_layout_set_width(layout, std::max(boxWidth, 1) * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        if (format & DT_END_ELLIPSIS) {
            pango_layout_set_width(layout, std::max(boxWidth, 1) * PANGO_SCALE);
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        if (view.empty())
            height = gdi::FontLineHeight(gdi::DcFont(dc));

        // DT_CALCRECT only measures. It resizes rect to the text and returns without drawing.
        if (format & DT_CALCRECT) {
            rect->right = rect->left + width;
            rect->bottom = rect->top + height;
            g_object_unref(layout);
            return height;
        }
        int x = rect->left;
        // In a box 100 wide, text 40 wide starts at left + 30. Text wider than the box starts left
        // of it.
        if (format & DT_CENTER)
            x = rect->left + (boxWidth - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        int y = rect->top;
        // Vertical placement applies only to single lines; wrapped text always starts at the top.
        if (format & DT_SINGLELINE) {
            if (format & DT_VCENTER)
                y = rect->top + (rect->bottom - rect->top - height) / 2;
            else if (format & DT_BOTTOM)
                y = rect->bottom - height;
        }
        // Wrapped text is already laid out at the box width, so pango aligns each line and the
        // layout itself starts at the left edge.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            PangoAlignment alignment = (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT;
            pango_layout_set_alignment(layout, alignment);
            x = rect->left;
        }
        cairo_save(cr);
        if (!(format & DT_NOCLIP)) {
            cairo_rectangle(cr, rect->left, rect->top, boxWidth, rect->bottom - rect->top);
            cairo_clip(cr);
        }
        // In opaque mode only the text's own rectangle is filled, not the whole box.
        FillTextBackground(dc, x, y, width, height);
        gdi::SetSourceColor(cr, GetTextColor(dc));
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
        return height;
    });
}

}  // namespace win
