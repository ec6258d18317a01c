// Typed input and the small routines every screen shares: the line editor,
// the status-box message, redrawing a form field and the order of a form's
// fields.
#pragma once

// Character classes of edit_line.
enum : int {
    EDIT_ANY = 1,     // 20h to 7Fh
    EDIT_LETTER = 2,  // blank, and ":" to "z"
    EDIT_DIGITS = 3,  // "0" to "9" and "-"
};

// What ended edit_line.
enum : int {
    EDIT_ENTER = 0,
    EDIT_ESC = 90,
    EDIT_TAB = 9,
    EDIT_CTRL_D = 4,
    EDIT_CTRL_P = 16,
    EDIT_CTRL_W = 23,
    EDIT_UP = -72,
    EDIT_DOWN = -80,
    EDIT_F1 = -59,
    EDIT_NO_MEMORY = -1,
};

// Edits `text` (at least width + 1 bytes) in place on the screen at the
// 1-based screen position col,row; width 1 to 69. Returns the ending key as
// in the table above. Esc keeps what was typed.
int edit_line(int col, int row, int width, char* text, int char_class);

// The three-row status box straight onto screen rows 22-24, `message` on row
// 23 from column 1 (cut at 79 characters); "" or " " only clears that row.
void show_status_message(const char* message);
// Redraws a form field: `filler` at 0-based screen column col - 1 and
// `value` from column col, on screen row row - 1 (row is 1-based).
void draw_prompt(int row, int col, const char* filler, const char* value);
// The same inside catalog_window: filler at column col - 1, value from col,
// both on window row `row`.
void draw_window_prompt(int col, int row, const char* filler, const char* value);
// The next field of a six-field form (0-5) after the key that ended editing.
int next_field(int index, int key);

// Character 7 to the console.
void beep();
