// The lines that say where the user is (mode, printer and data-path lines,
// the clock) and the progress displays of long operations.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/printer.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/tick.h"

// The total from the last count_catalog_records; child_screen_close shows it on the mode line
// again.
int32_t record_count = 0;

namespace {

// Each progress display turns its own spinner through these.
constexpr char SPINNER[] = "\\|/-";

// Returns the character at *index and then advances it modulo 4, so calls cycle through backslash,
// bar, slash, dash: index 3 gives '-' and resets to 0. *index must stay within 0-3.
char next_spinner(int* index) {
    char c = SPINNER[*index];
    *index = (*index + 1) % 4;
    return c;
}

// Two separate indexes, so the record progress and the catalog count each turn their own spinner
// without skipping the other's characters.
int progress_spinner = 0;
int count_spinner = 0;

}  // namespace

// The mode is padded or cut to 5 characters, and the count comes back unchanged. For example, 42
// shows as "0000042". A count of more than 7 digits is cut to its first 7 by %7.7s, so 12345678
// shows as "1234567".
int32_t show_mode_line(int32_t count, const char* mode) {
    screen_printf(0, 0, clr_black, clr_light_cyan, cp437("Current mode=%5.5s│"), mode);
    // The count shows as "%07.7s" of its decimal text, zero-padded: this
    // library pads a string with blanks whatever the flags, so the zeros
    // are put in by formatting the number first.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%07ld", static_cast<long>(count));
    screen_printf(19, 0, clr_black, clr_light_cyan, cp437("%-24.24s = OPENED│%7.7s records in database"),
                  catalog_name, digits);
    return count;
}

// Row 0 is first blanked in light cyan on light cyan. The printer name then goes into the
// background window at column 3; the blank string is built once and kept.
void show_printer_line() {
    static const std::string blanks(80, ' ');
    screen_put_text(0, 0, clr_light_cyan, clr_light_cyan, blanks.c_str());
    win_printf(background_window, 3, 0, clr_black, clr_white,
               cp437("┤ Selected printer is %s ├──────────────"), printer_name);
}

void show_data_path_line() {
    dos_date_string(today_text);
    std::string rule;
    // Adds 77 copies of the converted rule character; cp437 returns the same cached text on every
    // pass.
    for (int i = 0; i < 77; ++i) rule += cp437("─");
    win_put_text(background_window, 1, 20, clr_black, clr_white, rule.c_str());
    // The path is cut to 47 characters and written over the rule from the same column, and the
    // date goes over its right end at column 67.
    win_printf(background_window, 1, 20, clr_black, clr_white, cp437("┤ Current Data path is %-.47s ├"),
               data_path);
    win_printf(background_window, 67, 20, clr_black, clr_white, cp437("┤ %s ├"), today_text);
}

void show_clock() {
    // Draws a frame and a blue field of 10 blanks. The tick hook then writes the clock at column
    // 36 through clock_tick and records the hook in clock_record.
    win_put_text(bottom_box, 34, 0, clr_black, clr_white, cp437("╡          ╞"));
    win_put_text(bottom_box, 35, 0, clr_white, clr_blue, "          ");
    tick_hook_add(bottom_box, &clock_record, 36, 0, clr_white, clr_blue, clock_tick);
}

void remove_clock() {
    // Does nothing when no hook is recorded; clearing clock_record makes a second call do nothing.
    if (!clock_record) return;
    tick_hook_remove(clock_record);
    clock_record = nullptr;
}

void show_progress(long record_number) {
    win_printf(progress_window, -1, 5, clr_black, clr_white, "[%c] Processing Record %7ld",
               next_spinner(&progress_spinner), record_number);
}

void clear_progress_window() {
    // Writes width - 3 blanks from column 2 on rows 1 to height - 3, then redraws the divider on
    // row 4.
    std::string blanks(static_cast<size_t>(progress_window->width - 3), ' ');
    for (int row = 1; row < progress_window->height - 2; ++row)
        win_put_text(progress_window, 2, row, clr_black, clr_white, blanks.c_str());
    win_put_text(progress_window, 1, 4, clr_black, clr_white,
                 cp437("├──────────────────────────────────────┤"));
}

void show_index_progress(int i) {
    win_printf(progress_window, -1, 1, clr_red, clr_white, "Making Index %i", i);
}

// The count is 0 unless db_first returns 1. Each db_next that is neither DB_END nor -1 adds one,
// and an engine error ends the count at what was reached. With three records, the first gives 1,
// two nexts give 3, and the third next returns DB_END.
int32_t count_catalog_records(Database* db, Index* index) {
    long count = 0;
    if (db_first(db, index) == 1) {
        count = 1;
        for (;;) {
            int result = db_next(db, index);
            if (result == DB_END) break;
            if (result == -1) {
                report_engine_error();
                break;
            }
            // Each record counted turns the spinner at column 76 of row 23.
            screen_printf(76, 23, clr_white, clr_brown, "[%1c]", next_spinner(&count_spinner));
            ++count;
        }
    }
    char text[24];
    std::snprintf(text, sizeof text, "%ld", count);
    record_count = static_cast<int32_t>(std::atol(text));
    return record_count;
}
