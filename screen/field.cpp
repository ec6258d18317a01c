/*
 * Turns a printf-like picture into a one-line input field and edits it key by key. field_create
 * parses the picture once into the parallel kinds and text buffers, and the editing steps walk
 * those buffers through is_data and its neighbours; accepts and field_get_slot parse the picture
 * again to find a position's slot. field_edit reads BIOS key words in a loop and hands each key to
 * the hooks, the exit list, move, deletion or typing in that order, then redraws from the changed
 * position through draw. Nothing shows until field_place gives the field a virtual screen, since
 * draw and field_clear do nothing without one.
 */
#include "screen/field.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/bios/pc.h"
#include "screen/display.h"
#include "screen/keys.h"

namespace {

const uint16_t default_exit_keys[] = {
    BIOS_KEY_ENTER, BIOS_KEY_ESC, BIOS_KEY_TAB, BIOS_KEY_SHIFT_TAB, BIOS_KEY_UP, BIOS_KEY_DOWN, 0};
// Ctrl-Right and Ctrl-Left BIOS words, used as the word-movement keys of the default table.
constexpr uint16_t BIOS_KEY_CTRL_RIGHT = 0x7400, BIOS_KEY_CTRL_LEFT = 0x7300;

}  // namespace

// field_create points every field at this one object, so changing it changes the keys of all
// fields. The nine menu codes stay zero; only exit_keys and the movement keys are read here.
FieldKeys field_default_keys = {
    {},           default_exit_keys,   BIOS_KEY_LEFT,      BIOS_KEY_RIGHT, BIOS_KEY_HOME,
    BIOS_KEY_END, BIOS_KEY_CTRL_RIGHT, BIOS_KEY_CTRL_LEFT,
};

namespace {

// One data slot as parse_picture read it: first is the text position where it starts, precision
// the digit count after a '.', chars the bracket class, conversion the letter (0 when the picture
// ends right after the slot).
struct Slot {
    int first;  // position
    int width;
    int precision;
    std::string chars;  // the character class, empty when none
    char conversion;
};

// The slots of a picture, and its kinds and text when asked for.
std::vector<Slot> parse_picture(const char* picture, std::string* kinds, std::string* text) {
    std::vector<Slot> slots;
    int position = 0;
    const char* p = picture;
    while (*p) {
        if (*p != '%') {
            if (kinds) *kinds += '0';
            if (text) *text += *p;
            ++p, ++position;
            continue;
        }
        ++p;
        // Width reads at most two digits, so "%123d" is a width-12 slot with conversion '3' and a
        // literal 'd' after it; no digits means width 1.
        Slot slot{position, 0, 0, {}, 0};
        int digits = 0;
        while (digits < 2 && *p >= '0' && *p <= '9') slot.width = slot.width * 10 + (*p++ - '0'), ++digits;
        if (!digits) slot.width = 1;
        if (*p == '.') {
            ++p;
            // Only one precision digit is read; a '.' with no digit leaves precision 0.
            if (*p >= '0' && *p <= '9') slot.precision = *p++ - '0';
        }
        if (*p == '[') {
            ++p;
            while (*p && *p != ']') slot.chars += *p++;
            // An unclosed class runs to the end of the picture, and the slot then gets conversion
            // 0.
            if (*p == ']') ++p;
        }
        slot.conversion = *p;
        // Stepping only past a real character keeps the outer loop from reading beyond the
        // terminator.
        if (*p) ++p;
        // Example: "%2d/%2d" gives kinds "12012", text "  /  " and slots starting at 0 and 3.
        for (int i = 0; i < slot.width; ++i) {
            if (kinds) *kinds += i == 0 ? '1' : '2';
            if (text) *text += ' ';
        }
        position += slot.width;
        slots.push_back(slot);
    }
    return slots;
}

// A leading '-' matches only the minus sign; "x-y" is an inclusive range of byte values; any other
// character matches itself. In "[-0-9]" that is '-' and then '0' to '9', while a trailing "a-" is
// just 'a' and '-'.
bool in_class(const std::string& chars, int c) {
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 && chars[i] == '-') {
            if (c == '-') return true;
            continue;
        }
        if (i + 2 < chars.size() && chars[i + 1] == '-') {
            if (c >= static_cast<uint8_t>(chars[i]) && c <= static_cast<uint8_t>(chars[i + 2])) return true;
            i += 2;
            continue;
        }
        if (c == static_cast<uint8_t>(chars[i])) return true;
    }
    return false;
}

// Scans a 0-terminated list; a null list holds nothing, and code 0 is never found.
bool listed(const uint16_t* keys, int code) {
    if (!keys) return false;
    for (; *keys; ++keys)
        if (*keys == code) return true;
    return false;
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Positions outside 0..length-1 are not data, so the neighbour searches stop with -1 instead of
// reading outside the buffers.
bool is_data(const Field* f, int pos) {
    return pos >= 0 && pos < f->length && f->kinds[pos] != '0';
}

int next_data(const Field* f, int pos) {
    for (int i = pos + 1; i < f->length; ++i)
        if (is_data(f, i)) return i;
    return -1;
}

int prev_data(const Field* f, int pos) {
    for (int i = pos - 1; i >= 0; --i)
        if (is_data(f, i)) return i;
    return -1;
}

int first_data_from(const Field* f, int pos) {
    if (is_data(f, pos)) return pos;
    return next_data(f, pos);
}

int last_data(const Field* f) {
    return prev_data(f, f->length);
}

// Whether c may be typed at data position pos.
bool accepts(const Field* f, int pos, int c) {
    // The picture is parsed again for every typed character to find the slot covering pos.
    std::vector<Slot> slots = parse_picture(f->picture, nullptr, nullptr);
    const Slot* slot = nullptr;
    for (const Slot& s : slots)
        if (pos >= s.first && pos < s.first + s.width) slot = &s;
    if (!slot) return false;
    bool class_ok = slot->chars.empty() || in_class(slot->chars, c);
    int end = slot->first + slot->width;
    auto count_in = [f](int from, int to, auto test) {
        int n = 0;
        for (int i = from; i < to; ++i) n += test(static_cast<uint8_t>(f->text[i])) ? 1 : 0;
        return n;
    };
    // extra_keys are compared with the character byte c, not with a BIOS word.
    switch (slot->conversion) {
        case 'c':
            return listed(f->extra_keys, c) || class_ok;
        // Digits must also fit the class; a non-digit passes only through extra_keys.
        case 'd':
            return is_digit(c) ? class_ok : listed(f->extra_keys, c);
        case 's':
            return class_ok;
        // Only the slot's own positions are searched for its decimal point.
        case 'f': {
            const char* point =
                static_cast<const char*>(std::memchr(f->text + slot->first, '.', slot->width));
            int point_at = point ? static_cast<int>(point - f->text) : -1;
            // A digit is refused at or before a minus already in the slot, and after the point
            // once precision decimals stand before pos. With "%5.2f" holding "1.23", typing just
            // after the '3' is refused.
            if (is_digit(c)) {
                if (count_in(pos, end, [](int x) { return x == '-'; })) return false;
                if (point_at >= 0 && point_at < pos &&
                    count_in(point_at + 1, pos, is_digit) >= slot->precision)
                    return false;
                return class_ok;
            }
            // A point is allowed once per slot, and only where no more than precision digits
            // follow it.
            if (c == '.') return point_at < 0 && count_in(pos, end, is_digit) <= slot->precision;
            // The minus may only be the slot's first character, and only once.
            if (c == '-')
                return pos == slot->first && !count_in(slot->first, end, [](int x) { return x == '-'; });
            return listed(f->extra_keys, c);
        }
        // Any other conversion letter, 0 included, accepts nothing.
        default:
            return false;
    }
}

// Only -1 is replaced: by the field's colour record, or by 7 on 0 without one.
void take_colours(const Field* f, int& fg, int& bg) {
    if (fg == -1) fg = f->colours ? f->colours->fg : 7;
    if (bg == -1) bg = f->colours ? f->colours->bg : 0;
}

// Shows positions from..length-1: the text, or ch at data positions when ch
// is not -1. A data position holding 0 shows the blank.
void draw(Field* f, int from, int fg, int bg, int ch) {
    VirtualScreen* v = f->vscr;
    if (!v) return;
    for (int i = from; i < f->length; ++i) {
        int c = static_cast<uint8_t>(f->text[i]);
        if (is_data(f, i)) {
            if (ch != -1) c = ch;
            // 0 marks a data position never given text (see field_set_text), so the blank
            // character is shown there.
            if (c == 0) c = f->blank;
        }
        vscr_set_cursor(v, f->col + i, f->row);
        vscr_write_char(v, fg, bg, c);
    }
}

void place_cursor(Field* f) {
    if (f->vscr) vscr_set_cursor(f->vscr, f->col + f->pos, f->row);
}

// Bit 7 of the BIOS shift state is the Insert toggle.
bool insert_on() {
    return kbd_shift_test(2, 0x80) != 0;
}

// Called before every key so the shape follows Insert: the lower half of the cell in insert mode,
// else a thin line whose rows depend on the adapter.
void set_cursor_shape() {
    int h = video.char_height;
    if (insert_on())
        cursor_set_shape(h / 2, h - 1, 0);
    else if (video.ega_active && video.mono)
        cursor_set_shape(12, 13, 0);
    else if (video.ega_active)
        cursor_set_shape(7, 8, 0);
    else
        cursor_set_shape(h - 2, h - 1, 0);
}

// Data positions from pos up to the end of the entered text close up one
// place; the last of them gets a blank.
void delete_at(Field* f) {
    // With data at 0..4, filled 4 and pos 1, run is {1,2,3}: text[1] and text[2] take the next
    // characters, text[3] gets the blank, and filled drops to 3. Nothing happens when pos is at or
    // past filled.
    std::vector<int> run;
    for (int i = f->pos; i < f->filled && i < f->length; ++i)
        if (is_data(f, i)) run.push_back(i);
    if (run.empty()) return;
    for (size_t k = 0; k + 1 < run.size(); ++k) f->text[run[k]] = f->text[run[k + 1]];
    f->text[run.back()] = static_cast<char>(f->blank);
    f->filled = static_cast<int16_t>(run.back());
}

void type_char(Field* f, int c) {
    // Insert mode shifts each data position after pos one data place right, working back from the
    // last, so the character in the last data position is lost.
    if (insert_on()) {
        int last = last_data(f);
        for (int i = last; i > f->pos; i = prev_data(f, i)) f->text[i] = f->text[prev_data(f, i)];
        // filled grows by one data place, or to length when the entered text already reaches the
        // last data position.
        if (f->pos < f->filled) {
            int next = next_data(f, prev_data(f, f->filled));
            f->filled = static_cast<int16_t>(next >= 0 ? next + 1 : f->length);
        }
    }
    // Example for "%3d" with filled 2 and pos 0 in insert mode: positions 2 and 1 take the
    // characters from 1 and 0, filled becomes 3, c lands at 0 and pos moves to 1.
    f->text[f->pos] = static_cast<char>(c);
    int next = next_data(f, f->pos);
    int reached = next >= 0 ? next : f->pos + 1;
    if (reached > f->filled) f->filled = static_cast<int16_t>(reached);
    // At the last data position pos stays put, so further typing overwrites it; filled is then pos
    // + 1.
    if (next >= 0) f->pos = static_cast<int16_t>(next);
}

// Space, 0 and the field's blank character all count as blank for word movement.
bool blank_at(const Field* f, int pos) {
    int c = static_cast<uint8_t>(f->text[pos]);
    return c == ' ' || c == 0 || c == f->blank;
}

// Moves pos for a movement key; false when the key is none of them.
bool move(Field* f, uint16_t key) {
    const FieldKeys* k = f->keys;
    int pos = f->pos;
    if (key == k->left) {
        int p = prev_data(f, pos);
        if (p >= 0) pos = p;
    } else if (key == k->right) {
        int p = next_data(f, pos);
        if (p >= 0) pos = p;
        // Moving right marks the position reached as entered text, even on the last data position
        // where pos cannot advance.
        if (pos + 1 > f->filled) f->filled = static_cast<int16_t>(pos + 1);
    } else if (key == k->start) {
        pos = first_data_from(f, 0);
    } else if (key == k->end) {
        // End goes to the first data position at or after the end of the entered text, or to the
        // last one when the text fills the field.
        int p = first_data_from(f, f->filled);
        pos = p >= 0 ? p : last_data(f);
    } else if (key == k->word_right) {
        // Word right passes the rest of the current word and the blanks after it within the
        // entered text; landing past it, or off the field, falls back to the End rule.
        int p = pos;
        while (p >= 0 && p < f->filled && !blank_at(f, p)) p = next_data(f, p);
        while (p >= 0 && p < f->filled && blank_at(f, p)) p = next_data(f, p);
        if (p < 0 || p > f->filled) p = first_data_from(f, f->filled);
        pos = p >= 0 ? p : last_data(f);
    } else if (key == k->word_left) {
        // Word left steps back over blanks and then to the first character of the word before pos;
        // at the first data position nothing moves.
        int p = prev_data(f, pos);
        while (p >= 0 && blank_at(f, p)) p = prev_data(f, p);
        while (p >= 0 && prev_data(f, p) >= 0 && !blank_at(f, prev_data(f, p))) p = prev_data(f, p);
        if (p >= 0) pos = p;
    } else {
        return false;
    }
    // pos is -1 only when the field has no data position, and f->pos is then left as it was.
    if (pos >= 0) f->pos = static_cast<int16_t>(pos);
    return true;
}

char* copy_of(const std::string& text) {
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

int field_create(Field** field, ColourRecord* colours, const uint16_t* extra_keys, const uint16_t* hook_keys,
                 int value, const char* picture) {
    if (*field) field_destroy(field);
    // Value-initialisation zeroes every member, so the hooks, vscr, pos, filled and last_key start
    // null or 0.
    Field* f = new (std::nothrow) Field{};
    if (!f) return -1;
    std::string kinds, text;
    parse_picture(picture, &kinds, &text);
    f->picture = copy_of(picture);
    f->text = copy_of(text);
    f->kinds = copy_of(kinds);
    // *field is null at this point in every case, so a -2 leaves no field behind.
    if (!f->picture || !f->text || !f->kinds) {
        field_destroy(&f);
        return -2;
    }
    f->value = static_cast<int16_t>(value);
    // length counts literal and data positions alike; kinds and text each hold that many bytes
    // before their NUL.
    f->length = static_cast<int16_t>(kinds.size());
    f->colours = colours;
    f->blank = 0x20;
    f->extra_keys = extra_keys;
    f->hook_keys = hook_keys;
    f->keys = &field_default_keys;
    *field = f;
    return 0;
}

// A null *field is ignored, and *field is nulled afterwards, so a second call does nothing.
void field_destroy(Field** field) {
    Field* f = *field;
    if (!f) return;
    delete[] f->kinds;
    delete[] f->text;
    delete[] f->picture;
    delete f;
    *field = nullptr;
}

// Writes the text as stored, without draw's replacement of 0 by the blank; on a null screen the
// field keeps its old place.
int field_place(Field* f, VirtualScreen* v, int col, int row) {
    if (!v) return -1;
    f->vscr = v;
    f->col = static_cast<int16_t>(col);
    f->row = static_cast<int16_t>(row);
    int fg = -1, bg = -1;
    take_colours(f, fg, bg);
    for (int i = 0; i < f->length; ++i)
        vscr_put_char(v, col + i, row, fg, bg, static_cast<uint8_t>(f->text[i]));
    return 0;
}

int field_edit(Field* f, int fg, int bg, int fill, int start) {
    take_colours(f, fg, bg);
    // BIOS video service 03h reads the work page's cursor into DH and DL, which are put back when
    // the edit ends.
    Registers where{};
    where.ah = 0x03;
    where.bh = static_cast<uint8_t>(video.work_page);
    pc_interrupt(0x10, where);

    cursor_show(0);
    draw(f, 0, fg, bg, fill);
    // start is moved forward to a data position; a field with no data starts at 0.
    int pos = first_data_from(f, start == -1 ? 0 : start);
    f->pos = static_cast<int16_t>(pos >= 0 ? pos : 0);
    place_cursor(f);
    cursor_show(1);

    int result = 0;
    for (;;) {
        set_cursor_shape();
        uint16_t key = static_cast<uint16_t>(kbd_bios_call(0));
        // last_key is set before the hooks, so it keeps the key as read even when a hook changes
        // *key.
        f->last_key = key;
        if (listed(f->hook_keys, key) && f->pre_hook) {
            // A zero result goes on with *key, which the hook may have replaced, so the exit test
            // below sees the new key.
            int r = f->pre_hook(f, &key);
            if (r < 0) {
                result = r;
                break;
            }
            if (r > 0) continue;
        }
        if (listed(f->keys->exit_keys, key)) {
            if (listed(f->hook_keys, key) && f->post_hook) {
                int r = f->post_hook(f, &key);
                // Only a negative post-hook result is kept; the edit ends either way.
                if (r < 0) result = r;
            }
            break;
        }
        int c = key & 0xFF;
        // Movement keys come first, then Delete, then any key whose character byte is 8, then
        // characters; a key with character 0 that is none of these is ignored.
        if (move(f, key)) {
        } else if (key == BIOS_KEY_DEL) {
            delete_at(f);
            draw(f, f->pos, fg, bg, -1);
        } else if (c == 8) {
            int p = prev_data(f, f->pos);
            if (p >= 0) {
                f->pos = static_cast<int16_t>(p);
                delete_at(f);
                draw(f, f->pos, fg, bg, -1);
            }
        } else if (c != 0) {
            int at = f->pos;
            // A character at a non-data position, or one the slot rules refuse, goes to the reject
            // hook and changes nothing.
            if (!is_data(f, at) || !accepts(f, at, c)) {
                if (f->reject_hook) f->reject_hook(f, &key);
            } else if (c != 13) {
                type_char(f, c);
                // Redrawing from the typed position onward also shows the characters insert mode
                // shifted.
                draw(f, at, fg, bg, -1);
            }
        }
        place_cursor(f);
    }

    // The final redraw uses the field's own colours and real text, so the edit colours and fill
    // last only while editing.
    int own_fg = -1, own_bg = -1;
    take_colours(f, own_fg, own_bg);
    draw(f, 0, own_fg, own_bg, -1);
    cursor_goto(where.dl, where.dh);
    return result;
}

// Literal positions are skipped, surplus characters dropped and unused data positions set to 0;
// filled ends one past the last position written, 0 for an empty text.
void field_set_text(Field* f, const char* text) {
    size_t length = std::strlen(text), taken = 0;
    f->filled = 0;
    for (int i = 0; i < f->length; ++i) {
        if (!is_data(f, i)) continue;
        if (taken < length) {
            f->text[i] = text[taken++];
            f->filled = static_cast<int16_t>(i + 1);
        } else {
            f->text[i] = 0;
        }
    }
    int fg = -1, bg = -1;
    take_colours(f, fg, bg);
    draw(f, 0, fg, bg, -1);
}

void field_redraw(Field* f, int fg, int bg, int ch) {
    take_colours(f, fg, bg);
    draw(f, 0, fg, bg, ch);
}

// Given colours are stored into the colour record, so later draws keep them; without a record they
// apply to this call only. The text is untouched, so the next draw shows it again.
void field_clear(Field* f, int fg, int bg, int ch) {
    if (f->colours) {
        if (fg != -1) f->colours->fg = static_cast<int16_t>(fg);
        if (bg != -1) f->colours->bg = static_cast<int16_t>(bg);
    }
    take_colours(f, fg, bg);
    VirtualScreen* v = f->vscr;
    if (!v) return;
    for (int i = 0; i < f->length; ++i) {
        vscr_set_cursor(v, f->col + i, f->row);
        vscr_write_char(v, fg, bg, ch);
    }
}

// The buffer needs one byte per data position plus the NUL. Data positions still 0 are copied as
// NUL bytes, so the count can exceed what strlen finds.
int field_get_data(const Field* f, char* buffer) {
    int n = 0;
    for (int i = 0; i < f->length; ++i)
        if (is_data(f, i)) buffer[n++] = f->text[i];
    buffer[n] = '\0';
    return n;
}

// Copies the slot's positions as stored, spaces and 0 bytes included; the buffer needs width + 1
// bytes.
int field_get_slot(const Field* f, char* buffer, int n) {
    std::vector<Slot> slots = parse_picture(f->picture, nullptr, nullptr);
    if (n < 0 || n >= static_cast<int>(slots.size())) return -1;
    const Slot& s = slots[n];
    std::memcpy(buffer, f->text + s.first, s.width);
    buffer[s.width] = '\0';
    return s.width;
}
