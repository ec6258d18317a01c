/*
 * Finds and loads the regular and bold DejaVu Sans Mono faces for PDF and PNG pages. Each face's
 * file is looked up through fontconfig, then in a fixed folder. FreeType opens it, each code page
 * 437 byte is mapped to its glyph index, and cairo wraps the face. lpt_fonts runs this once per
 * process under std::call_once and keeps the result, failure included, so every later call gets
 * the same fonts or the same message.
 */
#include "platform/printer/font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <mutex>

#include "platform/bios/cp437.h"
#include "platform/printer/render.h"

namespace {

constexpr const char* kFamily = "DejaVu Sans Mono";
constexpr const char* kDebianFolder = "/usr/share/fonts/truetype/dejavu/";

// A match's weight (fontconfig keeps it as a number of either kind).
double match_weight(FcPattern* match) {
    double weight = 0;
    int whole = 0;
    // Tried as a double first, then as an integer; 0 when neither is set.
    if (FcPatternGetDouble(match, FC_WEIGHT, 0, &weight) == FcResultMatch) return weight;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &whole) == FcResultMatch) return whole;
    return 0;
}

// The file of the family's face of `weight`, through fontconfig (which
// answers every question with some font: the family must be the one asked).
std::string fontconfig_file(int weight) {
    std::string file;
    // Empty when fontconfig cannot start, which sends font_file to the fallback folder.
    if (!FcInit()) return file;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // The config and default substitutions fill in the properties matching needs before
    // FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    // Accepted only when the family is exactly the one asked and the match is bold exactly when
    // bold was asked, so a regular face is never taken for bold or the reverse.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::string(reinterpret_cast<char*>(family)) == kFamily &&
        (match_weight(match) >= FC_WEIGHT_BOLD) == (weight >= FC_WEIGHT_BOLD) &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

std::string font_file(int weight, const char* debian_name) {
    std::string file = fontconfig_file(weight);
    if (!file.empty()) return file;
    std::string fallback = std::string(kDebianFolder) + debian_name;
    std::error_code ignored;
    // Empty when neither place has the file; load_face then fails on the empty name.
    return std::filesystem::exists(fallback, ignored) ? fallback : "";
}

// ok stays false until both faces load; error is set only when they do not.
struct Loaded {
    LptFonts fonts{};
    std::string error;
    bool ok = false;
};

bool load_face(FT_Library library, const std::string& file, cairo_font_face_t** face_out,
               std::array<unsigned long, 256>* glyphs, double* advance_em) {
    FT_Face face;
    // An empty file name fails here without calling FreeType.
    if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) return false;
    // A byte whose character the face lacks gets glyph index 0.
    for (int byte = 0; byte < 256; ++byte)
        (*glyphs)[static_cast<size_t>(byte)] =
            FT_Get_Char_Index(face, cp437_to_unicode(static_cast<uint8_t>(byte)));
    *advance_em = static_cast<double>(face->max_advance_width) / face->units_per_EM;
    *face_out = cairo_ft_font_face_create_for_ft_face(face, 0);
    // The advance is the face's widest advance over its em size, e.g. 1229 units over 2048 give
    // about 0.6; the result is whether cairo could wrap the face.
    return cairo_font_face_status(*face_out) == CAIRO_STATUS_SUCCESS;
}

Loaded load() {
    Loaded loaded;
    std::string regular = font_file(FC_WEIGHT_REGULAR, "DejaVuSansMono.ttf");
    std::string bold = font_file(FC_WEIGHT_BOLD, "DejaVuSansMono-Bold.ttf");
    FcFini();  // fontconfig has done its part: the faces are loaded from their files
    FT_Library library;
    double advance = 0;
    // The bold face's advance goes to a local and is dropped, so advance_em is always the regular
    // face's.
    if (FT_Init_FreeType(&library) == 0 &&
        load_face(library, regular, &loaded.fonts.regular, &loaded.fonts.regular_glyphs,
                  &loaded.fonts.advance_em) &&
        load_face(library, bold, &loaded.fonts.bold, &loaded.fonts.bold_glyphs, &advance)) {
        loaded.ok = true;
        return loaded;
    }
    // One message for every failure: FreeType init, either lookup or either load.
    loaded.error = std::string("the font ") + kFamily +
                   " (regular and bold) is not installed; PDF and PNG printing needs it (Debian package "
                   "fonts-dejavu-core)";
    return loaded;
}

}  // namespace

const LptFonts* lpt_fonts(std::string* error) {
    // The Loaded is allocated once and never freed, so the faces and the returned pointer stay
    // valid to the end of the process.
    static std::once_flag once;
    static Loaded* loaded = nullptr;
    std::call_once(once, [] { loaded = new Loaded(load()); });
    if (loaded->ok) return &loaded->fonts;
    // error is optional; null skips the message.
    if (error) *error = loaded->error;
    return nullptr;
}

bool lpt_font_available(std::string* error) {
    return lpt_fonts(error) != nullptr;
}
