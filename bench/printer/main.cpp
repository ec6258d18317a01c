// bench_printer: a 100-page report on the emulated printer, laid out and
// written as PDF, as PNG pages and as text, against a peer in the same run:
// the plain way to put such a report on PDF pages with cairo, one
// cairo_show_text call per line in the same font through cairo's own font
// selection, without styles or pitches.
//
//   bench_printer [--pages N] [--runs R] [--dir DIR]
//
// Per output: the best of R runs in milliseconds per page, the bytes per
// page written, and, for the PDF, the ratio of our time to the peer's
// (below 1 we are faster).
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/printer/interpreter.h"
#include "platform/printer/render.h"

namespace {

using namespace std::string_literals;

// A tray summary of `pages` pages as the program sends it to an Epson: a
// heading with its title in emphasis, 53 entries a page, a form feed after
// each page.
std::string report_bytes(int pages) {
    std::string bytes;
    int entry = 0;
    for (int page = 1; page <= pages; ++page) {
        bytes += "\x1BG\0"s + std::string(27, ' ') + "Tray Index Listing Summary\0\x1BH\0\r\n"s;
        char line[128];
        std::snprintf(line, sizeof line, "03/01/90   Selection Criteria = %-30s         Page %d", "ALL",
                      page);
        bytes += std::string(line) + "\0\r\n"s + std::string(80, '=') + "\0\r\n"s;
        bytes += "Try# Dsk#            Title               Category       Subject      Date   Typ\0\r\n"s;
        bytes += "---  ---  ---------------------------  ------------  ------------  -------- ---\0\r\n"s;
        for (int i = 0; i < 53; ++i, ++entry) {
            std::snprintf(line, sizeof line, "%3d %3d   %-27.27s  %-12.12s  %-12.12s  %-9s %s",
                          entry / 100 + 1, entry % 1000, ("Diskette number " + std::to_string(entry)).c_str(),
                          "Utilities", "Compression", "03/01/90", "D");
            bytes += std::string(line) + "\0\r\n"s;
        }
        bytes += "\x0C";
    }
    return bytes;
}

// The text lines of each page, for the peer.
std::vector<std::vector<std::string>> page_lines(const std::vector<PrintedPage>& pages) {
    std::vector<std::vector<std::string>> out;
    for (const PrintedPage& page : pages) {
        std::vector<std::string> lines;
        for (const PrintedChar& c : page.chars) {
            if (c.line >= lines.size()) lines.resize(c.line + 1u);
            if (c.column >= lines[c.line].size()) lines[c.line].resize(c.column + 1u, ' ');
            lines[c.line][c.column] = static_cast<char>(c.byte);
        }
        out.push_back(lines);
    }
    return out;
}

void peer_pdf(const std::vector<std::vector<std::string>>& pages, const std::string& path) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11.96);
    for (const auto& lines : pages) {
        for (size_t i = 0; i < lines.size(); ++i) {
            cairo_move_to(cr, 18, static_cast<double>(i) * 12 + 9);
            cairo_show_text(cr, lines[i].c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

double best_ms(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

uintmax_t bytes_of(const std::string& dir, const std::string& prefix) {
    uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) total += entry.file_size();
    return total;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_printer: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    int pages = 100, runs = 3;
    std::string dir = (std::filesystem::temp_directory_path() / "kestle-bench-printer").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--pages")
            pages = std::atoi(argv[i + 1]);
        else if (name == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (name == "--dir")
            dir = argv[i + 1];
        else
            die("unknown argument " + name);
    }
    if (pages < 1 || runs < 1) die("--pages and --runs must be positive");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    const std::string bytes = report_bytes(pages);
    std::vector<PrintedPage> laid_out;
    double interpret = best_ms(runs, [&] {
        LptInterpreter printer(LptModel::Epson);
        printer.put(bytes);
        laid_out = printer.finish();
    });
    if (static_cast<int>(laid_out.size()) != pages) die("the report did not make the pages asked for");
    std::string error;
    auto write = [&](LptFormat format, const std::string& name) {
        if (lpt_write(laid_out, format, dir + "/" + name, &error) != 0) die(error);
    };
    double pdf = best_ms(runs, [&] { write(LptFormat::Pdf, "ours.pdf"); });
    double text = best_ms(runs, [&] { write(LptFormat::Text, "ours.txt"); });
    double png = best_ms(1, [&] { write(LptFormat::Png, "ours.png"); });
    auto lines = page_lines(laid_out);
    double peer = best_ms(runs, [&] { peer_pdf(lines, dir + "/peer.pdf"); });

    double n = pages;
    std::printf("%d pages, %zu bytes sent (%.0f a page); best of %d runs (PNG: 1)\n", pages, bytes.size(),
                bytes.size() / n, runs);
    std::printf("%-28s %10s %14s %10s\n", "", "ms/page", "bytes/page", "ours/peer");
    std::printf("%-28s %10.3f %14s %10s\n", "lay out (interpreter)", interpret / n, "-", "-");
    std::printf("%-28s %10.3f %14.0f %10.2f\n", "PDF, ours", pdf / n, bytes_of(dir, "ours.pdf") / n,
                pdf / peer);
    std::printf("%-28s %10.3f %14.0f %10s\n", "PDF, peer (show_text a line)", peer / n,
                bytes_of(dir, "peer.pdf") / n, "1.00");
    std::printf("%-28s %10.3f %14.0f %10s\n", "PNG, 150 dpi", png / n, bytes_of(dir, "ours-") / n, "-");
    std::printf("%-28s %10.3f %14.0f %10s\n", "text", text / n, bytes_of(dir, "ours.txt") / n, "-");
    std::filesystem::remove_all(dir);
    return 0;
}
