// The on-screen form fields through which the cataloguing form, the browser,
// the search prompts and the backup-label form edit field buffers in place.
#pragma once

#include <cstdint>

struct Window;

// One form field: where its opening bracket stands, how wide it is, the field
// buffer it edits and the character class handed to edit_line. `within` is
// null for a screen position; otherwise row and column count from the top-left
// of that window's whole rectangle (border and shadow included) where it
// stands when the field is edited.
struct FormEntry {
    int16_t row;
    int16_t column;
    int16_t width;
    char* buffer;
    int16_t type;
    Window* const* within;
};

constexpr int FORM_ENTRY_COUNT = 20;
// Entries 0-5 the cataloguing form, 6-10 the browser's edit fields, 11-15 the
// search fields (11-14 in catalog_window, 15 in file_window), 16-19 the backup
// label form (in backup_window).
extern const FormEntry form_table[FORM_ENTRY_COUNT];

// Edits form entry `entry` in place: the bracket template, edit_line, then the
// field redrawn with dots behind it after Enter and blanks after any other
// key. Returns field_index + 1 after Enter, otherwise next_field(field_index,
// the editor's result) (90 for Esc). Callers count field_index from their
// first entry.
int edit_form_field(int entry, int field_index);
// Redraws form entry `entry` without editing it: the dots template and the
// buffer's text, as after Enter.
void draw_form_field(int entry);
