// The pages as PDF (read back with poppler's pdfinfo and pdftotext), as PNG
// (size, count, the alignment pattern against a reviewed image, box and
// block characters drawn), and lpt-render on a capture.
#include "platform/printer/render.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/headless/temp_dir.h"
#include "platform/printer/interpreter.h"

namespace {

using namespace std::string_literals;

// A command's standard output, and its exit status in *status.
std::string output_of(const std::string& command, int* status = nullptr) {
    // Reads the whole pipe in 4096-byte chunks. If popen fails the result is empty and *status is
    // left untouched, which is why callers preset status to -1.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    // pclose returns a wait status. A command that did not exit normally, for example one killed
    // by a signal, reports -1; otherwise the exit code is reported.
    int result = pclose(pipe);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

// Puts all the bytes into a fresh interpreter, Epson unless told otherwise, and only then calls
// finish for the laid-out pages.
std::vector<PrintedPage> pages_of(const std::string& bytes, LptModel model = LptModel::Epson) {
    LptInterpreter interpreter(model);
    interpreter.put(bytes);
    return interpreter.finish();
}

using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
// The unique_ptr destroys the surface through cairo_surface_destroy. A missing file still yields a
// surface in an error status, which is why the tests check cairo_surface_status.
Image load_png(const std::string& path) {
    return Image(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
}
// The darkness of a pixel, 0 (white) to 255 (black).
int ink(cairo_surface_t* image, int x, int y) {
    // Finds the row at y times the stride and reads the pixel at x as one 32-bit word. It averages
    // the three colour bytes and inverts the result, so a grey of 0x80 in each byte gives 255 -
    // 128 = 127. Alpha is ignored, and callers flush the surface before reading.
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    return 255 - static_cast<int>(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3);
}

// The label alignment pattern as the program sends it to an Epson.
std::string alignment_pattern() {
    // The s suffix keeps the embedded NULs, since a plain literal would stop at the first one.
    // Five lines of 34 X's give the 170 letters that the ink check counts on.
    std::string bytes = "\x1B@\0"s;
    for (int i = 0; i < 5; ++i) bytes += std::string(34, 'X') + "\0\r\n"s;
    return bytes + "\r\n";
}

// Form feeds split the input into three pages. The condensed, double-width and emphasized runs
// must still come back as text, and pdftotext ends each page with a form feed, so three are
// expected.
TEST(LptPdf, PagesOfLetterSizeWhoseTextReadsBack) {
    TempDir dir;
    std::string bytes =
        "Tray Index Listing Summary\r\n\x1B\x0F\0condensed\x1B\x12\0 and \x1BW\x01\0WIDE\x1BW\0\r\n"s;
    bytes += "\x0CPage two\x0C\x1BG\0Page three, bold\r\n"s;
    std::string error;
    // lpt_write returns 0 on success; otherwise it fills error, which is printed with the failure.
    ASSERT_EQ(lpt_write(pages_of(bytes), LptFormat::Pdf, dir / "out.pdf", &error), 0) << error;
    // The path is wrapped in single quotes so the shell takes it as one word.
    std::string info = output_of("pdfinfo '" + (dir / "out.pdf") + "'");
    // pdfinfo pads its field names, so the spacing is matched exactly. 612 x 792 points is 8.5 x
    // 11 inches.
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
    std::string text = output_of("pdftotext -layout '" + (dir / "out.pdf") + "' -");
    for (const char* expected :
         {"Tray Index Listing Summary", "condensed", "WIDE", "Page two", "Page three, bold"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << text;
}

// Asking for p.png writes one file per page, named p-001.png, p-002.png and so on. No file is
// written under the name asked for.
TEST(LptPng, OnePngAPageAtTheirSize) {
    TempDir dir;
    std::string error;
    ASSERT_EQ(lpt_write(pages_of("one\x0Ctwo"), LptFormat::Png, dir / "p.png", &error), 0) << error;
    for (const char* name : {"p-001.png", "p-002.png"}) {
        Image image = load_png(dir / name);
        ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS) << name;
        EXPECT_EQ(cairo_image_surface_get_width(image.get()), 1275);  // 8.5 x 11 inches at 150 dpi
        EXPECT_EQ(cairo_image_surface_get_height(image.get()), 1650);
    }
    EXPECT_FALSE(dir.exists("p-003.png"));
    EXPECT_FALSE(dir.exists("p.png"));
}

TEST(LptPng, TheAlignmentPatternLooksAsReviewed) {
    TempDir dir;
    std::string error;
    ASSERT_EQ(lpt_write(pages_of(alignment_pattern()), LptFormat::Png, dir / "a.png", &error), 0) << error;
    Image made = load_png(dir / "a-001.png");
    Image reviewed = load_png(std::string(KESTLE_PRINTER_FIXTURES) + "/alignment.png");
    ASSERT_EQ(cairo_surface_status(reviewed.get()), CAIRO_STATUS_SUCCESS);
    int width = cairo_image_surface_get_width(made.get()),
        height = cairo_image_surface_get_height(made.get());
    // Both images are indexed with the same coordinates, so their sizes must match before any
    // pixel is read.
    ASSERT_EQ(width, cairo_image_surface_get_width(reviewed.get()));
    ASSERT_EQ(height, cairo_image_surface_get_height(reviewed.get()));
    // Cairo requires a flush before its pixel data is read directly.
    cairo_surface_flush(made.get());
    cairo_surface_flush(reviewed.get());
    int differing = 0, inked = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int a = ink(made.get(), x, y), b = ink(reviewed.get(), x, y);
            // A pixel differs when the two darkness values are more than 64 apart. Ink is counted
            // only on the reviewed image, so the allowance grows with what was printed: 5000 inked
            // pixels allow 50 that differ.
            if (std::abs(a - b) > 64) ++differing;
            if (b > 128) ++inked;
        }
    }
    EXPECT_GT(inked, 5000);             // 170 letters were printed
    EXPECT_LE(differing, inked / 100);  // anti-aliasing may differ a little, shapes may not
}

TEST(LptPng, BoxAndBlockCharactersAreDrawnAsJoinedLinesAndAreas) {
    TempDir dir;
    // Line 1: ten horizontal bars; line 2: a full block and a shade.
    std::string error;
    ASSERT_EQ(lpt_write(pages_of("\r\n" + std::string(10, '\xC4') + "\r\n\xDB\xB0"), LptFormat::Png,
                        dir / "box.png", &error),
              0)
        << error;
    Image image = load_png(dir / "box-001.png");
    cairo_surface_flush(image.get());
    // 150 dpi: a unit (1/120 inch) is 1.25 dots, a line 25 dots; the margin 37.5 dots.
    for (int x = 38; x < 37 + 150; ++x) {
        int darkest = 0;
        for (int y = 25 + 9; y <= 25 + 15; ++y) darkest = std::max(darkest, ink(image.get(), x, y));
        ASSERT_GT(darkest, 100) << "a gap in the line at dot " << x;
    }
    // These dots lie inside the first cell of the line below, from 37.5 to 52.5 across and 50 to
    // 75 down. Every one of them must be nearly black.
    for (int y = 52; y < 73; ++y)
        for (int x = 39; x < 51; ++x) ASSERT_GT(ink(image.get(), x, y), 200) << x << "," << y;  // █
    // Dot 60 is near the middle of the second cell. Its darkness must be visibly above white yet
    // far below the block's.
    int shade = ink(image.get(), 45 + 15, 62);  // ░: a light grey
    EXPECT_GT(shade, 30);
    EXPECT_LT(shade, 120);
}

// The same capture is rendered under several types. The toshiba type consumes ESC SUB "I", while
// type 0 prints the "I"; type 3 must not print it either. Text output keeps only the characters,
// one line per printed line.
TEST(LptRender, TurnsACaptureIntoEachFormatForAChosenType) {
    TempDir dir;
    // The Toshiba's reset string: ESC SUB "I"; an Epson knows no ESC SUB and prints the "I".
    dir.write("capture.prn", "\x1B\x1AI\0Reset first\r\n\x1BK\x02\0bold\x1BM\0\r\n"s);
    const std::string tool = KESTLE_LPT_RENDER;
    const std::string capture = "'" + (dir / "capture.prn") + "'";
    int status = -1;
    output_of(tool + " --type toshiba " + capture + " '" + (dir / "out.txt") + "'", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("out.txt"), "Reset first\nbold\n");
    // "-" as the input makes the tool read the capture from standard input.
    output_of(tool + " --type 0 - '" + (dir / "epson.txt") + "' < " + capture, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("epson.txt"), "IReset first\nbold\n");
    output_of(tool + " -t 3 " + capture + " '" + (dir / "out.pdf") + "'", &status);
    EXPECT_EQ(status, 0);
    std::string text = output_of("pdftotext -layout '" + (dir / "out.pdf") + "' -");
    EXPECT_EQ(text.find("IReset"), std::string::npos) << text;
    EXPECT_NE(text.find("Reset first"), std::string::npos) << text;
    output_of(tool + " -t toshiba " + capture + " '" + (dir / "out.png") + "'", &status);
    EXPECT_EQ(status, 0);
    // The capture fills a single page, so only out-001.png may exist.
    EXPECT_TRUE(dir.exists("out-001.png"));
    EXPECT_FALSE(dir.exists("out-002.png"));
}

// Every bad command line must exit with status 1 and name its reason. 2>&1 captures standard error
// along with standard output.
TEST(LptRender, RefusesWhatItCannotDo) {
    TempDir dir;
    dir.write("capture.prn", "x");
    const std::string tool = KESTLE_LPT_RENDER;
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"", "an input and an output are needed"},
        {"--type epsom in.prn out.pdf", "unknown printer type"},
        {"'" + (dir / "capture.prn") + "' out.doc", "the output must end in .pdf, .png or .txt"},
        {"'" + (dir / "none.prn") + "' '" + (dir / "out.txt") + "'", "No such file or directory"},
        {"a b c", "too many arguments"},
    };
    for (const Case& c : cases) {
        int status = -1;
        std::string said = output_of(tool + " " + c.arguments + " 2>&1", &status);
        EXPECT_EQ(status, 1) << c.arguments;
        EXPECT_NE(said.find(c.message), std::string::npos) << c.arguments << ": " << said;
    }
}

}  // namespace
