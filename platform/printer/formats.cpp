/*
 * Picks a document format from a file name's extension and dispatches writing: text is written
 * here, PDF and PNG go to the cairo writers.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "platform/printer/cairo_pages.h"
#include "platform/printer/render.h"

namespace {

std::string lower_extension(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a folder: "dir.v2/NAME" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = name.substr(dot);
    // Lowercased so "NAME.PDF" yields ".pdf".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int write_text(const std::vector<PrintedPage>& pages, const std::string& path, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << lpt_text(pages);
    out.close();
    // Checked after close, so a failed open, write or final flush all end in -1.
    if (out) return 0;
    if (error) *error = path + ": cannot be written";
    return -1;
}

}  // namespace

bool lpt_format_of(const std::string& name, LptFormat* format) {
    std::string extension = lower_extension(name);
    if (extension == ".txt") {
        *format = LptFormat::Text;
    } else if (extension == ".pdf") {
        *format = LptFormat::Pdf;
    } else if (extension == ".png") {
        *format = LptFormat::Png;
    } else {
        return false;
    }
    return true;
}

std::string lpt_png_page(const std::string& path, int page) {
    // ".png" is stripped in any case: "NAME-0001.png" with page 2 gives "NAME-0001-002.png"; any
    // other path just gets the suffix.
    std::string stem = lower_extension(path) == ".png" ? path.substr(0, path.size() - 4) : path;
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.png", page);
    return stem + number;
}

int lpt_write(const std::vector<PrintedPage>& pages, LptFormat format, const std::string& path,
              std::string* error) {
    switch (format) {
        case LptFormat::Text:
            return write_text(pages, path, error);
        case LptFormat::Pdf:
            return lpt_write_pdf(pages, path, error);
        case LptFormat::Png:
            return lpt_write_png(pages, path, error);
    }
    // Reached only for a value outside the three enumerators.
    return -1;
}
