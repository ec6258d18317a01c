/*
 * Holds one table of form fields: where each stands, its width, the field_buffers member it edits
 * and the character class the editor accepts. A field inside a window is placed at the moment it
 * is edited by adding that window's top-left corner. Editing draws an underscore template in
 * brackets, runs edit_line on the buffer in place, then redraws the field with dots after Enter or
 * blanks after any other key, and picks the next field.
 */
#include "app/common/form_fields.h"

#include <string>

#include "app/common/catalog.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "screen/display.h"
#include "screen/window.h"

namespace {

// Every buffer in the table points into the one shared field_buffers, so the forms edit the same
// text.
FieldBuffers& f = field_buffers;

}  // namespace

// `within` holds the address of a window variable rather than a window, so a field follows
// wherever that window is placed when it is edited.
const FormEntry form_table[FORM_ENTRY_COUNT] = {
    // the cataloguing form: screen positions
    {6, 35, 3, f.diskno, EDIT_DIGITS, nullptr},
    {7, 35, 3, f.disktray, EDIT_DIGITS, nullptr},
    {8, 35, 30, f.disktitle, EDIT_ANY, nullptr},
    {6, 54, 15, f.disk_cat, EDIT_ANY, nullptr},
    {7, 54, 15, f.disk_sub, EDIT_ANY, nullptr},
    {9, 12, 55, f.comment1, EDIT_ANY, nullptr},
    // the browser's edit fields: screen positions
    {5, 21, 30, f.disktitle, EDIT_ANY, nullptr},
    {9, 22, 15, f.disk_cat, EDIT_ANY, nullptr},
    {9, 54, 15, f.disk_sub, EDIT_ANY, nullptr},
    {10, 11, 55, f.comment1, EDIT_ANY, nullptr},
    {17, 8, 55, f.comment2, EDIT_ANY, nullptr},
    // the search fields
    {1, 3, 3, f.diskno, EDIT_DIGITS, &catalog_window},
    {1, 59, 3, f.disktray, EDIT_DIGITS, &catalog_window},
    {5, 16, 15, f.disk_cat, EDIT_ANY, &catalog_window},
    {5, 47, 15, f.disk_sub, EDIT_ANY, &catalog_window},
    {3, 2, 13, f.filename, EDIT_ANY, &file_window},
    // the backup label form
    {1, 20, 30, f.disktitle, EDIT_ANY, &backup_window},
    {2, 20, 3, f.disktray, EDIT_DIGITS, &backup_window},
    {3, 12, 50, f.comment1, EDIT_ANY, &backup_window},
    {4, 12, 50, f.comment2, EDIT_ANY, &backup_window},
};

namespace {

// The screen position of an entry's opening bracket.
void place(const FormEntry& entry, int* col, int* row) {
    *col = entry.column;
    *row = entry.row;
    // With no window, or its variable still null, the row and column stand as screen positions.
    if (entry.within && *entry.within) {
        *col += (*entry.within)->left;
        *row += (*entry.within)->top;
    }
}

// The field redrawn after editing: `filler` across the brackets and the
// field, then the text one column to the right.
void redraw(const FormEntry& entry, char filler) {
    int col = 0, row = 0;
    place(entry, &col, &row);
    // Example: a width-3 field with '.' gives " ... ", five characters that cover the whole
    // "[___]".
    std::string run = " " + std::string(static_cast<size_t>(entry.width), filler) + " ";
    draw_prompt(row + 1, col + 1, run.c_str(), entry.buffer);
}

}  // namespace

int edit_form_field(int entry_index, int field_index) {
    const FormEntry& entry = form_table[entry_index];
    int col = 0, row = 0;
    place(entry, &col, &row);
    std::string underscores(static_cast<size_t>(entry.width), '_');
    // Example: width 3 gives "[___]" in white on blue.
    screen_printf(col, row, clr_white, clr_blue, "[%.*s]", entry.width, underscores.c_str());
    // edit_line takes 1-based positions: col + 2 is the first column inside the bracket, counted
    // from 1.
    int result = edit_line(col + 2, row + 1, entry.width, entry.buffer, entry.type);
    if (result == EDIT_ENTER) {
        redraw(entry, '.');
        // Enter always moves on to the following field in the caller's count.
        return field_index + 1;
    }
    redraw(entry, ' ');
    // Any other key is turned into the next field by next_field, which also gives 90 for Esc.
    return next_field(field_index, result);
}

void draw_form_field(int entry_index) {
    redraw(form_table[entry_index], '.');
}
