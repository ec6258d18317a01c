// The label of a catalogued diskette and the alignment pattern, byte for
// byte on the Epson codes.
#include "app/print/labels.h"

#include <cstdio>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/printer.h"
#include "tests/app/print/epson_bytes.h"
#include "tests/app/print/fake_printer.h"
#include "tests/support/app_fixture.h"

namespace {

using namespace std::string_literals;

// Fills the shared field buffers with one diskette's record. TearDown clears them so other tests
// do not print this disk.
class Labels : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        select_printer(0);
        FieldBuffers& f = field_buffers;
        std::snprintf(f.diskno, sizeof f.diskno, "7");
        std::snprintf(f.disktray, sizeof f.disktray, "2");
        std::snprintf(f.labeldate, sizeof f.labeldate, "03/01/90");
        std::snprintf(f.disk_cat, sizeof f.disk_cat, "Games");
        std::snprintf(f.disk_sub, sizeof f.disk_sub, "Arcade");
        std::snprintf(f.used, sizeof f.used, "123456");
        std::snprintf(f.avail, sizeof f.avail, "239616");
        std::snprintf(f.comment1, sizeof f.comment1, "Boot with DOS 3.3");
    }
    void TearDown() override {
        clear_field_buffers();
        FrameTest::TearDown();
    }
    FakePrinter printer;
};

// The 11-character title prints double width, underlined and emphasised.
TEST_F(Labels, ACatalogLabelIsSixLinesInTheTypesStyles) {
    std::snprintf(field_buffers.disktitle, sizeof field_buffers.disktitle, "Space Games");  // 11
    // After the label, page_line is 1, not 40 plus its six line ends (46). So the label resets the
    // count instead of adding to it, and no form feed is sent.
    page_line = 40;
    EXPECT_EQ(print_catalog_label(), 0);
    std::string expected = RESET;
    expected += DOUBLE_ON_ + UNDERLINE_ON_ + EMPHASIS_ON_ + z(" ") + std::string(2, ' ') + z("Space Games") +
                std::string(3 + 1, ' ') + END + UNDERLINE_OFF_ + EMPHASIS_OFF_ + DOUBLE_OFF_ + RESET;
    expected += RESET + EMPHASIS_ON_ + z("Disk: 7      03/01/90    Tray:   2") + END;
    expected +=
        EMPHASIS_OFF_ + CONDENSED_ON_ + z("  Category:           Games       Subject:          Arcade") + END;
    expected += UNDERLINE_ON_ + z("Bytes used:          123456    Bytes free:          239616") + END +
                UNDERLINE_OFF_;
    // The 17-character comment is centred on column 30: 30 - 17 / 2 = 30 - 8 = 22 spaces of
    // indent.
    expected +=
        EMPHASIS_ON_ + std::string(30 - 17 / 2, ' ') + z("Boot with DOS 3.3") + END + END + EMPHASIS_OFF_;
    expected += CONDENSED_OFF_;
    EXPECT_EQ(printer.bytes, expected);
    EXPECT_EQ(page_line, 1);  // no form feed inside a run of labels
}

// What the title line shows: the bytes between the styles and the line end,
// without the zeros.
std::string title_line(const std::string& bytes, const std::string& after) {
    // Starts right after the style strings, drops the zero terminators, and stops at the first CR.
    size_t from = bytes.find(after) + after.size();
    std::string shown;
    for (size_t i = from; i < bytes.size() && bytes[i] != '\r'; ++i)
        if (bytes[i] != '\0') shown += bytes[i];
    return shown;
}

// From 16 characters up, a title is framed by "*" in 34 columns without double width, and the
// spare spaces are split with the larger half on the left. A 17-character title leaves 15 spaces:
// 8 before and 7 after. The 29-character one leaves 3: 2 before and 1 after.
TEST_F(Labels, TitlesOfSixteenOrMoreAreFramedIntoThirtyFourColumns) {
    struct Case {
        const char* title;
        bool double_width;
        const char* shown;  // without the zeros
    };
    const Case cases[] = {
        {"", true, "                "},
        {"Fifteen chars!!", true, " Fifteen chars!!  "},
        {"Sixteen chars!!!", false, "*        Sixteen chars!!!        *"},
        {"Seventeen chars!!", false, "*        Seventeen chars!!       *"},
        {"Thirty characters, the mostly", false, "*  Thirty characters, the mostly *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        printer.bytes.clear();
        std::snprintf(field_buffers.disktitle, sizeof field_buffers.disktitle, "%s", c.title);
        ASSERT_EQ(print_catalog_label(), 0);
        std::string styles =
            c.double_width ? DOUBLE_ON_ + UNDERLINE_ON_ + EMPHASIS_ON_ : UNDERLINE_ON_ + EMPHASIS_ON_;
        // The style strings must come straight after the reset. Double width is there only for the
        // short titles.
        ASSERT_EQ(printer.bytes.substr(RESET.size(), styles.size()), styles);
        EXPECT_EQ(title_line(printer.bytes, RESET + styles), c.shown);
    }
}

// With no comment, the two line ends stay but the emphasis strings around the comment are not
// sent. The label still ends with condensed off.
TEST_F(Labels, AnEmptyCommentLeavesTwoLineEnds) {
    field_buffers.comment1[0] = '\0';
    ASSERT_EQ(print_catalog_label(), 0);
    const std::string tail = z("Bytes used:          123456    Bytes free:          239616") + END +
                             UNDERLINE_OFF_ + END + END + CONDENSED_OFF_;
    ASSERT_GE(printer.bytes.size(), tail.size());
    EXPECT_EQ(printer.bytes.substr(printer.bytes.size() - tail.size()), tail);
}

// Reset, then five lines of 34 X's, each with its zero, then a blank line.
TEST_F(Labels, TheAlignmentPatternIsFiveLinesOfXAndABlankOne) {
    EXPECT_EQ(print_label_alignment(), 0);
    std::string expected = RESET;
    for (int i = 0; i < 5; ++i) expected += z(std::string(34, 'X')) + END;
    expected += END;
    EXPECT_EQ(printer.bytes, expected);
}

TEST_F(Labels, AnAbandonedPrinterStopsTheLabelAtOnce) {
    // The printer goes off after the reset string; Esc at the dialog.
    printer.statuses = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x08};
    headless_keys("{Esc}");
    EXPECT_EQ(print_catalog_label(), -1);
    EXPECT_EQ(printer.bytes, RESET);
    // The script has a single Esc. A second dialog would find no key, so none left means only one
    // dialog came.
    EXPECT_EQ(headless_keys_left(), 0);  // one dialog, not one per byte
}

TEST_F(Labels, APrinterThatStaysOffInAFormattedLineAsksOnce) {
    // A first run with the printer ready records the label's whole output, which the second run is
    // compared against.
    ASSERT_EQ(print_catalog_label(), 0);
    const std::string all = printer.bytes;
    // The printer goes off five characters into the category line, so "  Cat" is the last text
    // sent.
    size_t sent = all.find("  Category:") + 5;  // off five characters into the category line
    printer.bytes.clear();
    printer.go_off_after(all, sent);
    headless_keys("{Esc}{Esc}");
    EXPECT_EQ(print_catalog_label(), -1);
    EXPECT_EQ(printer.bytes, all.substr(0, sent));  // no line end after the Esc
    EXPECT_EQ(headless_keys_left(), 1);             // and no second dialog
}

}  // namespace
