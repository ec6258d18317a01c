// The printer's byte streams, per printer type, laid out on pages.
#include "platform/printer/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/printer/render.h"
#include "tests/platform/printer/layout.h"

namespace {

using namespace std::string_literals;

// The nine control strings of each type as the program sends them: the
// string and its terminating zero.
struct Codes {
    LptModel model;
    std::string double_on, double_off, condensed_on, condensed_off, emphasis_on, emphasis_off, underline_on,
        underline_off, reset;
};
// Each control string keeps its terminating zero, matching what the program sends.
const Codes kTypes[] = {
    {LptModel::Epson, "\x1BW\x01\0"s, "\x1BW\0"s, "\x1B\x0F\0"s, "\x1B\x12\0"s, "\x1BG\0"s, "\x1BH\0"s,
     "\x1B-\x01\0"s, "\x1B-\0"s, "\x1B@\0"s},
    {LptModel::Brother, "\x1BW\x01\0"s, "\x1BW\0"s, "\x0F\0"s, "\x12\0"s, "\x1BG\0"s, "\x1BH\0"s,
     "\x1B-\x01\0"s, "\x1B-\0"s, "\x1B@\0"s},
    {LptModel::Tandy, "\x1B\x0E\0"s, "\x1B\x0F\0"s, "\x1B\x14\0"s, "\x1B\x13\0"s, "\x1B\x1F\0"s,
     "\x1B\x20\0"s, "\x0F\0"s, "\x0E\0"s, "\x1B\x13\0"s},
    {LptModel::Toshiba, "\x1B!\0"s, "\x1B\"\0"s, "\x1B[\0"s, "\x1B]\0"s, "\x1BK\x02\0"s, "\x1BM\0"s,
     "\x1BI\x01\0"s, "\x1BJ\0"s, "\x1B\x1AI\0"s},
};

const char* name_of(LptModel model) {
    const char* names[] = {"Epson", "Brother", "Tandy", "Toshiba"};
    // The names are indexed by the enum's integer value, so their order has to follow LptModel's.
    return names[static_cast<int>(model)];
}

// Each style switched on for "AB" and off again for "C": the pitch of the
// style, then normal pitch where the style ended.
TEST(LptInterpreter, EveryControlStringOfEveryTypeSwitchesItsStyleOnAndOff) {
    for (const Codes& t : kTypes) {
        SCOPED_TRACE(name_of(t.model));
        struct Case {
            std::string on, off, expected;
        };
        // In the expected layouts, a normal or emphasised character moves 12 positions, a
        // double-width one 24 and a condensed one 7. So "AB" ends at 48, 14 or 24, where the
        // unstyled "C" begins.
        const Case cases[] = {
            {t.double_on, t.double_off, "0:0 D \"AB\"\n0:48 - \"C\"\n"},
            {t.condensed_on, t.condensed_off, "0:0 C \"AB\"\n0:14 - \"C\"\n"},
            {t.emphasis_on, t.emphasis_off, "0:0 E \"AB\"\n0:24 - \"C\"\n"},
            {t.underline_on, t.underline_off, "0:0 U \"AB\"\n0:24 - \"C\"\n"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(layout_of(t.model, c.on + "AB" + c.off + "C"), "=== page 1\n" + c.expected);
    }
}

TEST(LptInterpreter, ResetPutsTheStylesOff) {
    for (const Codes& t : kTypes) {
        SCOPED_TRACE(name_of(t.model));
        std::string all_on = t.double_on + t.condensed_on + t.emphasis_on + t.underline_on;
        // The Tandy's reset string is its condensed-off string: normal pitch only.
        std::string after = t.model == LptModel::Tandy ? "0:28 DEU \"C\"\n" : "0:28 - \"C\"\n";
        EXPECT_EQ(layout_of(t.model, all_on + "AB" + t.reset + "C"), "=== page 1\n0:0 DCEU \"AB\"\n" + after);
    }
}

struct StreamCase {
    const char* what;
    LptModel model;
    std::string bytes;
    std::string expected;
};

TEST(LptInterpreter, ByteStreamsLayOutAsThePrinterWould) {
    const std::string x80(80, 'x');
    const StreamCase cases[] = {
        {"text, zeros ignored", LptModel::Epson, "Hi\0 there\0\r\nnext"s,
         "=== page 1\n0:0 - \"Hi there\"\n1:0 - \"next\"\n"},
        {"CR without LF strikes over the line", LptModel::Epson, "ABC\rX_",
         "=== page 1\n0:0 - \"ABC\"\n0:0 - \"X_\"\n"},
        {"LF returns the carriage too", LptModel::Epson, "AB\nC", "=== page 1\n0:0 - \"AB\"\n1:0 - \"C\"\n"},
        {"FF goes to the next form", LptModel::Epson, "A\r\n\x0C\x42",
         "=== page 1\n0:0 - \"A\"\n=== page 2\n0:0 - \"B\"\n"},
        {"FF ejects a blank form too", LptModel::Epson, "\x0C\x0C\x41",
         "=== page 1\n=== page 2\n=== page 3\n0:0 - \"A\"\n"},
        {"a form of 66 lines, then the next", LptModel::Epson, std::string(65, '\n') + "L\nN",
         "=== page 1\n65:0 - \"L\"\n=== page 2\n0:0 - \"N\"\n"},
        {"forms with nothing printed are no pages", LptModel::Epson, std::string(70, '\n') + "N",
         "=== page 1\n4:0 - \"N\"\n"},
        {"an overlong line goes on at the next line", LptModel::Epson, x80 + "yz",
         "=== page 1\n0:0 - \"" + x80 + "\"\n1:0 - \"yz\"\n"},
        {"137 condensed characters fit", LptModel::Epson, "\x1B\x0F" + std::string(138, 'c'),
         "=== page 1\n0:0 C \"" + std::string(137, 'c') + "\"\n1:0 C \"c\"\n"},
        {"40 double-width characters fit", LptModel::Epson, "\x1BW1" + std::string(41, 'd'),
         "=== page 1\n0:0 D \"" + std::string(40, 'd') + "\"\n1:0 D \"d\"\n"},
        {"ESC W and ESC - take \"1\" and \"0\" too", LptModel::Epson,
         "\x1BW1\x1B-1A\x1BW0\x1B-0"
         "B",
         "=== page 1\n0:0 DU \"A\"\n0:24 - \"B\"\n"},
        {"unknown ESC sequences are skipped", LptModel::Epson,
         "\x1B"
         "EA\x1Bx\x1B\x1B"
         "B",
         "=== page 1\n0:0 - \"AB\"\n"},
        {"an Epson takes SI alone for nothing", LptModel::Epson,
         "\x0F"
         "A",
         "=== page 1\n0:0 - \"A\"\n"},
        {"a Brother takes SI alone as condensed", LptModel::Brother,
         "\x0F"
         "A",
         "=== page 1\n0:0 C \"A\"\n"},
        {"a Tandy takes SI alone as underline", LptModel::Tandy,
         "\x0F"
         "A",
         "=== page 1\n0:0 U \"A\"\n"},
        {"a Tandy knows no ESC W", LptModel::Tandy,
         "\x1BW\x01"
         "A",
         "=== page 1\n0:0 - \"A\"\n"},
        {"Toshiba: ESC SUB other than I resets nothing", LptModel::Toshiba,
         "\x1BK\x02\x1B\x1A"
         "JA",
         "=== page 1\n0:0 E \"A\"\n"},
        {"Toshiba: ESC I 0 is underline off", LptModel::Toshiba,
         "\x1BI\x01"
         "A\x1BI\x00"
         "B"s,
         "=== page 1\n0:0 U \"A\"\n0:12 - \"B\"\n"},
        {"BS steps back one character", LptModel::Epson, "AB\x08_",
         "=== page 1\n0:0 - \"AB\"\n0:12 - \"_\"\n"},
        {"HT goes to the next eighth column", LptModel::Epson, "AB\tC",
         "=== page 1\n0:0 - \"AB\"\n0:96 - \"C\"\n"},
        {"other control bytes and DEL are ignored", LptModel::Epson,
         "A\x01\x07\x7F\x1A\x11"
         "B",
         "=== page 1\n0:0 - \"AB\"\n"},
        {"code page 437 above 80h prints", LptModel::Epson, "\xC9\xCD\xBB\x82",
         "=== page 1\n0:0 - \"\xC9\xCD\xBB\x82\"\n"},
        {"an ESC at the end prints nothing", LptModel::Epson, "\x1B", ""},
        {"nothing printed is no page", LptModel::Epson, "\x1B@\0\r\n\r\n"s, ""},
    };
    for (const StreamCase& c : cases) EXPECT_EQ(layout_of(c.model, c.bytes), c.expected) << c.what;
}

TEST(LptInterpreter, StylesLastAcrossJobsAndEachJobStartsAtTheTopOfAForm) {
    LptInterpreter printer(LptModel::Epson);
    // finish returns the pages of the job, and the next job starts at the top of a form. The
    // emphasis switched on at the end of "first" carries over to "second".
    printer.put("first\r\n\r\n\x1BG");
    EXPECT_EQ(layout(printer.finish()), "=== page 1\n0:0 - \"first\"\n");
    printer.put("second");
    EXPECT_EQ(layout(printer.finish()), "=== page 1\n0:0 E \"second\"\n");
    EXPECT_FALSE(printer.has_pages());
    printer.set_model(LptModel::Tandy);
    printer.put(
        "\x1B\x20"
        "third");
    EXPECT_EQ(layout(printer.finish()), "=== page 1\n0:0 - \"third\"\n");
}

TEST(LptText, ColumnsOverprintsFormFeedsAndCodePage437) {
    LptInterpreter printer(LptModel::Epson);
    // Double width keeps one column a character; a blank struck over a
    // letter leaves it; a letter struck over a blank wins.
    printer.put(
        "\x1BW\x01"
        "AB\x1BW\0"
        "C  x\r\n"s);
    printer.put(
        "ABC\r_ \xC4\r\n\r\n\xC9\xCD\xBB\x0C"
        "two"s);
    EXPECT_EQ(lpt_text(printer.finish()),
              "ABC  x\n_B\xE2\x94\x80\n\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n\ftwo\n");
}

}  // namespace
