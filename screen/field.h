// Formatted input fields: a one-line field described by a printf-like
// picture, shown at a position of a virtual screen and edited key by key.
//
// Picture: any character but "%" is a literal. A data slot is "%", an
// optional width of one or two digits (default 1), an optional "." and one
// digit (decimals, for "f"), an optional character class in brackets
// ("[A-Z]", "[-0-9]": a leading "-" is the minus sign itself) and a
// conversion letter: c, d, f or s. A slot of width w takes w positions.
//
// Invariants of a field of `length` positions:
//  (1) kinds[i] is '0' at a literal position, '1' at the first position of a
//      data slot and '2' at each further one; text[i] holds the literal
//      character at literal positions and the data at data positions. Both
//      buffers are NUL-terminated after `length` bytes.
//  (2) While editing, `pos` stands on a data position.
//  (3) `filled` (0 ... length) is one past the last position reached by
//      typing or cursor movement: the end of the entered text.
//
// Every character reaches the screen by teletype output into the virtual
// screen (whose settings record must be set), so the field shows wherever
// that virtual screen is viewed.
#pragma once

#include <cstdint>

#include "screen/vscreen.h"

// The key table of a field: the layout of a menu key table (of which the
// editor uses only the exit keys), then the movement keys, all BIOS words.
struct FieldKeys {
    uint16_t codes[9];
    const uint16_t* exit_keys;
    uint16_t left, right, start, end, word_right, word_left;
};

// Exit keys Enter, Esc, Tab, Shift-Tab, Up and Down; the arrows, Home, End,
// Ctrl-Right and Ctrl-Left to move.
extern FieldKeys field_default_keys;

struct Field;
// Called with the field and the address of the key.
using FieldHook = int (*)(Field* field, uint16_t* key);

struct Field {
    VirtualScreen* vscr;
    int16_t value;  // given at creation and kept
    int16_t col, row;
    int16_t length;
    int16_t pos;
    ColourRecord* colours;
    int16_t blank;  // fill character
    int16_t spare;
    const uint16_t* extra_keys;  // accepted besides the slot rules (0-terminated)
    const uint16_t* hook_keys;   // keys for which the hooks are called (0-terminated)
    FieldHook reject_hook;       // a typed character was refused
    FieldHook pre_hook;          // before the key is handled: < 0 ends, > 0 skips it
    FieldHook post_hook;         // after the key that ended the edit: < 0 is returned
    char* picture;
    char* text;
    char* kinds;
    FieldKeys* keys;
    uint16_t last_key;
    int16_t filled;
};

// 0; -1 no memory for the record, -2 none for a buffer (*field null then).
// A field already in *field is destroyed first.
int field_create(Field** field, ColourRecord* colours, const uint16_t* extra_keys, const uint16_t* hook_keys,
                 int value, const char* picture);
void field_destroy(Field** field);
// Puts the field at col,row of a virtual screen and writes its text there;
// -1 for a null virtual screen.
int field_place(Field* field, VirtualScreen* vscr, int col, int row);
// Edits until an exit key: 0, or the negative result of a hook. fg/bg -1
// take the field's colours; fill -1 shows the text, another character is
// shown at every data position; start -1 is position 0.
int field_edit(Field* field, int fg, int bg, int fill, int start);
// Data positions from text in order, 0 beyond its end; redraws.
void field_set_text(Field* field, const char* text);
void field_redraw(Field* field, int fg, int bg, int ch);
// Keeps fg and bg (unless -1) as the field's colours and shows ch at every
// position.
void field_clear(Field* field, int fg, int bg, int ch);
// The data characters, NUL-terminated (buffer of length + 1); their count.
int field_get_data(const Field* field, char* buffer);
// The characters of data slot n (from 0), NUL-terminated; their count or -1.
int field_get_slot(const Field* field, char* buffer, int n);
