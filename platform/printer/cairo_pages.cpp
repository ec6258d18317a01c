// PDF and PNG pages through cairo.
//
// A page is drawn in points (1/72 inch) from the sheet's top left corner: a
// printer unit (1/120 inch) is 0.6 point, a line 12 points; the left margin
// is 18 points. Each character is the font's glyph scaled across to its
// pitch (so condensed letters are narrow and double-width ones wide, as the
// print head makes them) at a constant height, drawn in runs of one style.
#include "platform/printer/cairo_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/printer/box_glyphs.h"
#include "platform/printer/font.h"
#include "platform/printer/render.h"

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPointsPerUnit = kPointsPerInch / LPT_UNITS_PER_INCH;
constexpr double kLineHeight = kPointsPerInch / 6;
constexpr double kLeftMargin = LPT_LEFT_MARGIN_INCHES * kPointsPerInch;
constexpr double kPageWidth = LPT_PAPER_WIDTH_INCHES * kPointsPerInch;
constexpr double kPageHeight = LPT_PAPER_HEIGHT_INCHES * kPointsPerInch;
// Every style is drawn at this height; only the width scale in GlyphRun::flush changes with the
// pitch.
constexpr double kFontHeight = 11.0;
constexpr double kBaseline = 9.0;    // below the line's top
constexpr double kUnderline = 10.4;  // below the line's top
constexpr double kUnderlineWidth = 0.7;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A character at x = 120 units starts 18 + 72 = 90 points from the sheet's left edge.
double left_of(const PrintedChar& c) {
    return kLeftMargin + c.x * kPointsPerUnit;
}
double top_of(const PrintedChar& c) {
    return c.line * kLineHeight;
}
double width_of(const PrintedChar& c) {
    return lpt_char_width(c.style) * kPointsPerUnit;
}

// Glyphs of one style waiting to be shown together.
class GlyphRun {
  public:
    // Keeps a reference to fonts, so the LptFonts must outlive the run.
    GlyphRun(cairo_t* cr, const LptFonts& fonts) : cr_(cr), fonts_(fonts) {}

    void add(const PrintedChar& c) {
        // Only pitch and weight split a run. Underline is left out because underlines are drawn in
        // a separate pass.
        uint8_t look = c.style & (LPT_DOUBLE | LPT_CONDENSED | LPT_EMPHASIS);
        // The face and the font matrix are set once per run in flush, so a change of look must
        // show the queued glyphs first.
        if (!glyphs_.empty() && look != look_) flush();
        look_ = look;
        bool bold = look & LPT_EMPHASIS;
        unsigned long index = (bold ? fonts_.bold_glyphs : fonts_.regular_glyphs)[c.byte];
        // The glyph is placed absolutely, at the character's left edge and on its baseline, so the
        // font's own advances never move it.
        glyphs_.push_back({index, left_of(c), top_of(c) + kBaseline});
    }

    void flush() {
        if (glyphs_.empty()) return;
        bool bold = look_ & LPT_EMPHASIS;
        cairo_set_font_face(cr_, bold ? fonts_.bold : fonts_.regular);
        cairo_matrix_t matrix;
        // The x scale makes the advance (advance_em times the scale) equal the character's pitch.
        // For example, a pitch of 7.2 points with an advance_em of 0.6 gives a scale of 12 across
        // and 11 tall.
        double across = lpt_char_width(look_) * kPointsPerUnit / fonts_.advance_em;
        cairo_matrix_init_scale(&matrix, across, kFontHeight);
        cairo_set_font_matrix(cr_, &matrix);
        cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
        glyphs_.clear();
    }

  private:
    cairo_t* cr_;
    const LptFonts& fonts_;
    uint8_t look_ = 0;
    std::vector<cairo_glyph_t> glyphs_;
};

void draw_page(cairo_t* cr, const PrintedPage& page, const LptFonts& fonts) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    GlyphRun run(cr, fonts);
    for (const PrintedChar& c : page.chars) {
        // Spaces and 0xFF draw nothing, but their underline is still drawn by the loop below,
        // which does not skip them.
        if (c.byte == ' ' || c.byte == 0xFF) continue;
        if (c.byte >= 0xB0 && c.byte <= 0xDF) {
            // Flushing here means no glyph run ever spans a box, block or shade character.
            run.flush();
            lpt_draw_box_glyph(cr, c.byte, left_of(c), top_of(c), width_of(c), kLineHeight,
                               c.style & LPT_EMPHASIS);
            continue;
        }
        run.add(c);
    }
    run.flush();
    // Underlines, joined where underlined characters follow one another.
    bool open = false;
    double from = 0, to = 0, y = 0;
    for (const PrintedChar& c : page.chars) {
        if (!(c.style & LPT_UNDERLINE)) continue;
        double left = left_of(c), line_y = top_of(c) + kUnderline;
        if (open && line_y == y && left <= to + 0.01 && left >= from) {
            to = std::max(to, left + width_of(c));
            continue;
        }
        if (open) cairo_rectangle(cr, from, y, to - from, kUnderlineWidth);
        open = true;
        from = left, to = left + width_of(c), y = line_y;
    }
    if (open) cairo_rectangle(cr, from, y, to - from, kUnderlineWidth);
    // One fill covers every rectangle added above.
    cairo_fill(cr);
}

// With hinting and metric hinting off, glyphs keep the computed scales and positions instead of
// being snapped to the device grid.
void set_font_options(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Always returns -1, with cairo's status text after the path.
int failed(cairo_status_t status, const std::string& path, std::string* error) {
    if (error) *error = path + ": " + cairo_status_to_string(status);
    return -1;
}

int write_pdf(const std::vector<PrintedPage>& pages, const LptFonts& fonts, const std::string& path,
              std::string* error) {
    Surface surface(cairo_pdf_surface_create(path.c_str(), kPageWidth, kPageHeight), cairo_surface_destroy);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Kestle");
    Context cr(cairo_create(surface.get()), cairo_destroy);
    set_font_options(cr.get());
    for (const PrintedPage& page : pages) {
        draw_page(cr.get(), page, fonts);
        cairo_show_page(cr.get());
    }
    // With no pages, one blank page is still emitted, so the file is never empty of pages.
    if (pages.empty()) cairo_show_page(cr.get());
    // The context is released before finishing, and the status is read after the finish, because
    // errors from writing the file show there.
    cr.reset();
    cairo_surface_finish(surface.get());
    cairo_status_t status = cairo_surface_status(surface.get());
    return status == CAIRO_STATUS_SUCCESS ? 0 : failed(status, path, error);
}

int write_png(const PrintedPage& page, const LptFonts& fonts, const std::string& path, std::string* error) {
    double scale = LPT_PNG_DPI / kPointsPerInch;
    // The pixel size is the page size in points times DPI/72, rounded to the nearest pixel. The
    // white paint comes before cairo_scale, and drawing after the scale stays in points.
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kPageWidth * scale + 0.5),
                                               static_cast<int>(kPageHeight * scale + 0.5)),
                    cairo_surface_destroy);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_scale(cr.get(), scale, scale);
    set_font_options(cr.get());
    draw_page(cr.get(), page, fonts);
    cr.reset();
    cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    return status == CAIRO_STATUS_SUCCESS ? 0 : failed(status, path, error);
}

}  // namespace

int lpt_write_pdf(const std::vector<PrintedPage>& pages, const std::string& path, std::string* error) {
    const LptFonts* fonts = lpt_fonts(error);
    if (!fonts) return -1;
    return write_pdf(pages, *fonts, path, error);
}

// Writes one PNG per page, named by lpt_png_page with numbers from 1, or a single blank page 1
// when there are no pages. It stops at the first failure and leaves the files already written.
int lpt_write_png(const std::vector<PrintedPage>& pages, const std::string& path, std::string* error) {
    const LptFonts* fonts = lpt_fonts(error);
    if (!fonts) return -1;
    if (pages.empty()) return write_png(PrintedPage{}, *fonts, lpt_png_page(path, 1), error);
    for (size_t i = 0; i < pages.size(); ++i)
        if (write_png(pages[i], *fonts, lpt_png_page(path, static_cast<int>(i) + 1), error) != 0) return -1;
    return 0;
}
