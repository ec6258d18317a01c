// The program's fixed screens: the windows made once at start-up and only
// shown and hidden afterwards, the lines written straight onto the screen
// (mode, printer and data-path lines, the clock) and the progress displays.
//
// Screen layout while the menus run:
//   row 0        the mode line (blanked by the printer line)
//   rows 1-21    the background window: the printer line on its top border,
//                the data-path line and the date on its bottom border (row 20)
//   rows 22-24   the bottom box: the clock in its top border (columns 36-43),
//                status messages on row 23
#pragma once

#include <cstdint>

#include "screen/window.h"

struct Database;
struct Index;

extern Window* background_window;     // 80 x 21
extern Window* bottom_box;            // 80 x 3
extern Window* progress_window;       // 41 x 8, divider on row 4
extern Window* interrupt_window;      // 24 x 4, "IMPORTANT!" / "Do NOT Interrupt!"
extern Window* criteria_window;       // 65 x 6, "╡ Report Selection Criteria ╞"
extern Window* rebuild_window;        // 55 x 12, the rebuild warning
extern Window* print_counter_window;  // 31 x 6, "Record(s) printed"
extern Window* destroy_window;        // 40 x 10, the destroy warning
extern Window* cataloging_window;     // 64 x 8, "╡ Diskette Cataloging Information ╞"
extern Window* file_window;           // 76 x 6, the file list
extern Window* catalog_window;        // 65 x 9, "╡ Disk Information ╞"
extern Window* comment_window;        // 65 x 3, "┤ Comments ├"
extern Window* backup_window;         // 70 x 6, "┤ Backup Label Info ├"

// Catalogue records shown on the mode line.
extern int32_t record_count;

// Makes every window above with its frame and colours (not shown);
// fatal_out_of_memory when one cannot be made.
void create_windows();
// Writes the fixed texts into the windows (once, at start-up).
void paint_static_screens();

// "Current mode=%5.5s│" and the catalogue name with the count on row 0;
// returns count.
int32_t show_mode_line(int32_t count, const char* mode);
void show_printer_line();
void show_data_path_line();
// The running clock in the bottom box's top border, and taking it away.
void show_clock();
void remove_clock();
// The engine's progress hook: a spinner and the record number on row 5 of
// the progress window.
void show_progress(long record_number);
// "Making Index %i" on row 1 of the progress window.
void show_index_progress(int i);
// Empties the progress window and redraws the divider across its row 4.
void clear_progress_window();
// The number of records reachable through `index`, also kept in record_count.
int32_t count_catalog_records(Database* db, Index* index);
