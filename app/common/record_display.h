// The current record shown in its three windows: the diskette form in
// catalog_window, the file line in file_window and the per-file comment in
// comment_window (all made at start-up; this only draws into them).
#pragma once

// On while the browser shows file records: show_current_record then fills
// file_window instead of catalog_window.
extern bool file_mode;

// Empties the field buffers and draws the captions of catalog_window.
void draw_catalog_form();
// Draws the column headings of file_window.
void draw_file_form();
// Writes the field buffers into the windows, as file_mode says.
void show_current_record();
