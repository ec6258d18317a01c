// edit_line: the one single-line editor of the program. It edits a field in
// place on the screen, without an insert mode.
//
// State while it runs: the work copy of the text, its length `length`, and
// the cursor's index `at` in the field. Invariants between keys:
//  (1) 0 <= at <= length <= width, and at <= width - 1: the cursor stands on
//      a character or just after the last one, never beyond the last cell.
//  (2) Cells at or after `length` that were erased show "_".
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "app/common/prompts.h"
#include "screen/display.h"
#include "screen/keys.h"

namespace {

constexpr int WORK_SIZE = 70;
constexpr int WIDEST = WORK_SIZE - 1;

void put_cell(int col, int row, char c) {
    const char text[2] = {c, '\0'};
    screen_put_text(col, row, clr_white, clr_blue, text);
}

bool accepted(int c, int char_class) {
    if (char_class == EDIT_DIGITS) return (c >= '0' && c <= '9') || c == '-';
    if (char_class == EDIT_LETTER) return c == ' ' || (c >= ':' && c <= 'z');
    return true;
}

// The result for a key that ends editing, or 1 for any other key.
int ending(int key) {
    switch (key) {
        case KEY_ENTER:
            return EDIT_ENTER;
        case KEY_ESC:
            return EDIT_ESC;
        case KEY_TAB:
        case EDIT_CTRL_D:
        case EDIT_CTRL_P:
        case EDIT_CTRL_W:
        case KEY_UP:
        case KEY_DOWN:
        case KEY_F1:
            return key;
        default:
            return 1;
    }
}

}  // namespace

int edit_line(int col, int row, int width, char* text, int char_class) {
    std::unique_ptr<char[]> work(new (std::nothrow) char[WORK_SIZE]);
    if (!work) return EDIT_NO_MEMORY;
    width = std::clamp(width, 1, WIDEST);
    const int x = col - 1, y = row - 1;  // the field's first cell, 0-based

    cursor_show(1);
    int length = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
    std::memcpy(work.get(), text, static_cast<size_t>(length));
    work[length] = '\0';
    screen_put_text(x, y, clr_white, clr_blue, work.get());
    int at = std::min(length, width - 1);

    for (;;) {
        cursor_goto(x + at, y);
        int key = get_key();
        if (int result = ending(key); result != 1) {
            std::memcpy(text, work.get(), static_cast<size_t>(length) + 1);
            cursor_show(0);
            return result;
        }
        if (key >= 0x20 && key <= 0x7F) {
            int c = key;
            if (at == 0 && c >= 'a' && c <= 'z') c -= 'a' - 'A';
            if (!accepted(c, char_class)) {
                beep();
                continue;
            }
            work[at] = static_cast<char>(c);
            if (at == length) work[++length] = '\0';
            put_cell(x + at, y, static_cast<char>(c));
            if (at < width - 1) ++at;
            continue;
        }
        switch (key) {
            case KEY_BACKSPACE:
                if (at == width - 1 && length == width) {  // the last cell holds a character
                    work[--length] = '\0';
                    put_cell(x + at, y, '_');
                } else if (at == length) {  // after the last character
                    if (at == 0) {
                        beep();
                    } else {
                        --at;
                        work[--length] = '\0';
                        put_cell(x + length, y, '_');
                    }
                } else if (at > 0) {  // on a character: close the gap
                    std::memmove(work.get() + at, work.get() + at + 1, static_cast<size_t>(length - at));
                    --length;
                    screen_put_text(x + at, y, clr_white, clr_blue, work.get() + at);
                    put_cell(x + length, y, '_');
                    --at;
                }
                break;
            case KEY_DEL:
                for (int i = 0; i < width; ++i) put_cell(x + i, y, '_');
                length = 0;
                work[0] = '\0';
                text[0] = '\0';
                at = 0;
                break;
            case KEY_LEFT:
                if (at == 0) {
                    beep();
                } else {
                    --at;
                }
                break;
            case KEY_RIGHT:
                if (at < length && at < width - 1) ++at;
                break;
            case KEY_HOME:
                at = 0;
                break;
            case KEY_END:
                if (at == width - 1) {
                    beep();
                } else {
                    at = std::min(length, width - 1);
                }
                break;
            default:
                break;  // any other key is ignored
        }
    }
}
