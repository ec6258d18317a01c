// The mode line, the clock in the bottom box, the progress displays and the
// fixed windows made at start-up.
#include "app/common/screens.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "app/common/config.h"
#include "platform/bios/timer.h"
#include "screen/tick.h"
#include "tests/support/app_fixture.h"

namespace {

// Adds nothing to FrameTest; every test here draws on its headless screen and reads it back
// through row() and the attribute rows.
class Screens : public FrameTest {};

TEST_F(Screens, ModeLineCutsTheModeAndFitsTheName) {
    struct Case {
        const char* name;
        int32_t count;
        const char* mode;
        const char* row;
    };
    // Each row shows three cuts: the mode right-aligned in five cells ("ADD" becomes "  ADD",
    // "THUMBS" becomes "THUMB", "" five blanks), the name padded or cut to 24 cells and then one
    // blank (the long name stops after "NAME"), and the count in seven zero-padded digits.
    const Case cases[] = {
        {"D:\\kestle", 12, "ADD",
         "Current mode=  ADD│D:\\kestle                = OPENED│0000012 records in database"},
        {"C:\\A_LONG_DIRECTORY\\NAME\\kestle", 1234567, "THUMBS",
         "Current mode=THUMB│C:\\A_LONG_DIRECTORY\\NAME = OPENED│1234567 records in database"},
        {"D:\\kestle", 0, "",
         "Current mode=     │D:\\kestle                = OPENED│0000000 records in database"},
    };
    for (const Case& c : cases) {
        // The mode line takes the name from the global catalog_name rather than from an argument,
        // so each case must set it before the call.
        std::snprintf(catalog_name, sizeof catalog_name, "%s", c.name);
        // show_mode_line hands back the count it was given.
        EXPECT_EQ(show_mode_line(c.count, c.mode), c.count);
        EXPECT_EQ(row(0), c.row);
        // The attribute row holds two hex digits for each cell, so all 80 cells of row 0 make 160
        // digits.
        std::string black_on_light_cyan;
        for (int i = 0; i < 80; ++i) black_on_light_cyan += "B0";
        EXPECT_EQ(headless_screen_attributes()[0], black_on_light_cyan);
    }
}

// Only the hour, minute and second matter to the clock; tm_year counts from 1900 and tm_mon from
// 0, so this is 1 March 1990, and tm_isdst -1 leaves daylight saving for mktime to decide.
std::time_t at(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 90;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The time the clock shows for the machine's clock now.
std::string clock_text() {
    // Eight characters "HH:MM:SS" and the terminator.
    char text[9];
    // The text comes from the tick count read now, not from the time given to clock_set, so the
    // seconds can move on between calls; the tests compare only prefixes or two readings taken
    // together.
    clock_format(clock_ticks_since_midnight(), text);
    return text;
}

TEST_F(Screens, ClockRunsInTheBottomBoxTopBorderUntilRemoved) {
    win_show(bottom_box, 0, 22, 1);
    show_clock();
    // Before any tick the brackets enclose blanks; the time is written only when timer_tick runs.
    EXPECT_EQ(row(22, 33, 14), "═╡          ╞═");
    clock_set(at(13, 7, 9));
    timer_tick();
    EXPECT_TRUE(clock_text().starts_with("13:07:"));
    EXPECT_EQ(row(22, 33, 14), "═╡ " + clock_text() + " ╞═");
    const std::string attributes = headless_screen_attributes()[22];
    // Cell n starts at digit 2n; the frame cell is column 34 and the ten cells from column 35 make
    // twenty digits.
    EXPECT_EQ(attributes.substr(34 * 2, 2), "F0");                     // the frame, black on white
    EXPECT_EQ(attributes.substr(35 * 2, 20), "1F1F1F1F1F1F1F1F1F1F");  // the inside, white on blue

    win_hide(bottom_box);  // the clock goes on in the window and shows with it
    clock_set(at(13, 7, 31));
    timer_tick();
    win_show(bottom_box, 0, 22, 1);
    // Read once and kept, because later ticks after remove_clock must leave this text unchanged.
    const std::string shown_last = clock_text();
    EXPECT_TRUE(shown_last.starts_with("13:07:3"));
    EXPECT_EQ(row(22, 36, 8), shown_last);

    // Once removed, ticks no longer reach the window, so row 22 keeps the last time drawn.
    remove_clock();
    EXPECT_EQ(clock_record, nullptr);
    clock_set(at(14, 0, 1));
    timer_tick();
    EXPECT_EQ(row(22, 36, 8), shown_last);
}

TEST_F(Screens, ProgressWindowShowsTheIndexAndASpinningRecordCount) {
    win_show(progress_window, 0, 0, 1);
    show_index_progress(11);
    EXPECT_EQ(row(1, 1, 41), "│           Making Index 11            │ ");
    EXPECT_EQ(headless_screen_attributes()[1].substr(14 * 2, 2), "F4");  // red on white
    // Four spinner characters in turn; the fifth call wraps back to the first.
    const char* spins[] = {"\\", "|", "/", "-", "\\"};
    for (int i = 0; i < 5; ++i) {
        show_progress(1234 + i);
        char expected[40];
        std::snprintf(expected, sizeof expected, "[%s] Processing Record %7d", spins[i], 1234 + i);
        EXPECT_EQ(row(5, 6, 29), expected);  // centred: (41 - 29) / 2
    }
    // Progress updates leave the window's separator row untouched.
    EXPECT_EQ(row(4, 1, 40), "├──────────────────────────────────────┤");
}

// Each fixed window shown at column 0, row 0: its frame and one of its texts.
// Centred texts are centred on the whole window, shadow included.
TEST_F(Screens, FixedWindowsCarryTheirFramesAndTexts) {
    struct Case {
        // A pointer to each window pointer, read when the case runs, because the windows are the
        // globals made at start-up.
        Window** window;
        int width, height;
        int row;
        const char* text;  // from column 0 of that row
    };
    const Case cases[] = {
        {&background_window, 80, 21, 1,
         "│ *      *      *      *      *      *      *      *      *      *      *     *│"},
        {&bottom_box, 80, 3, 0, "╔═"},
        {&progress_window, 41, 8, 4, "█├──────────────────────────────────────┤"},
        {&interrupt_window, 24, 4, 2, "║  Do NOT Interrupt!   ║"},
        {&criteria_window, 65, 6, 2, "║          Selection criteria: "},
        {&rebuild_window, 55, 12, 8, "█║                    <Y>es/<N>o                      ║"},
        {&print_counter_window, 31, 6, 2, "█├────────────────────────────┤"},
        {&destroy_window, 40, 10, 6, "█│Otherwise press <CTRL-D> to continue │"},
        {&cataloging_window, 64, 8, 1, "█║    This Diskette Number: ...      Category: ..............."},
        {&file_window, 76, 6, 1,
         "█│   Filename      Size       Date       Time     RDO    HID    SYS    ARC │"},
        {&catalog_window, 65, 9, 0, " ╒════════════════════╡ Disk Information ╞═"},
        {&comment_window, 65, 3, 0, "╒═════════════════════════┤ Comments ├═"},
        {&backup_window, 70, 6, 5, "└──────────────────────────┤ <ESC> cancel ├─"},
    };
    for (const Case& c : cases) {
        Window* w = *c.window;
        // ASSERT stops the test here, since the lines that follow would dereference a window that
        // was never made.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->width, c.width);
        EXPECT_EQ(w->height, c.height);
        win_show(w, 0, 0, 1);
        std::string text = c.text;
        EXPECT_EQ(row(c.row).substr(0, text.size()), text) << shown(headless_screen());
        // Hidden again so that the next window, also at row 0, is read without this one beneath
        // it.
        win_hide(w);
    }
}

}  // namespace
