/*
 * Shows a framed notice window over the screen, writes its lines, waits for a key, then hides and
 * destroys it. When the window cannot be made, the status box stands in. open_notice and
 * close_notice bracket every notice, and all notices share one set of colour, border and shadow
 * records.
 */
#include "app/common/notices.h"

#include <cstring>
#include <string>

#include "app/common/prompts.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int kWidth = 56;
constexpr int kLine = kWidth - 4;  // inside the frame and the shadow

ColourRecord colours;
BorderRecord border;
ShadowRecord shadow;

// For a 60-character line this returns a pointer 8 characters in, so only its last 52 (kLine)
// characters are shown.
const char* tail(const char* line) {
    size_t length = std::strlen(line);
    return length > static_cast<size_t>(kLine) ? line + (length - kLine) : line;
}

Window* open_notice(const char* const* lines, int count) {
    beep();
    Window* w = nullptr;
    if (win_create(&w, kWidth, 7) < 1) return nullptr;
    win_shadow(w, &shadow, 3, clr_black, 219);
    win_border(w, &border, 'd', 'd', clr_black, clr_white);
    win_fill(w, &colours, clr_black, clr_white, ' ');
    for (int i = 0, row = 2; i < count; ++i, ++row)
        if (lines[i]) win_put_text(w, -1, row, clr_black, clr_white, tail(lines[i]));
    // Column 40 - 28 = 12 centres the 56-wide window on an 80-column screen, at row 7.
    win_show(w, 40 - kWidth / 2, 7, 1);
    return w;
}

void close_notice(Window** w) {
    win_hide(*w);
    win_destroy(w);
}

}  // namespace

void show_notice(const char* first, const char* second, const char* third) {
    const char* lines[] = {first, second, third};
    Window* w = open_notice(lines, third ? 3 : 2);
    if (!w) {
        show_status_message(first);
        get_key();
        show_status_message(" ");
        return;
    }
    get_key();
    close_notice(&w);
}

bool ask_notice(const char* first, const char* second, const char* question) {
    const char* lines[] = {first, second, question};
    Window* w = open_notice(lines, 3);
    // Without a window only the question goes to the status box, and the loop below still waits
    // for Y or N.
    if (!w) show_status_message(question);
    for (;;) {
        int key = get_key();
        if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') {
            if (w)
                close_notice(&w);
            else
                show_status_message(" ");
            return key == 'Y' || key == 'y';
        }
        beep();
    }
}
