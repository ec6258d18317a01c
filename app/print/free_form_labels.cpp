// Free-form labels: six lines typed on screen, kept for the whole run, printed
// in as many copies as asked, each line in the style its length picks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/common/errors.h"
#include "app/common/printer.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/print/label_output.h"
#include "app/print/labels.h"
#include "app/print/printer_control.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

// Each row holds up to LABEL_LINE_WIDTH characters, its terminator and one spare byte.
// Zero-initialised rows print as bare line ends until they are edited.
char label_lines[LABEL_LINES][LABEL_LINE_WIDTH + 2] = {};
// Three digits and a terminator; ask_label_count edits this text in place, so it holds whatever
// was last typed.
char label_count_text[4] = "";

int print_label_line(const char* text) {
    size_t length = std::strlen(text);
    if (length == 0) return print_newline();
    if (length <= 15) {
        if (send_codes({DOUBLE_ON}) == -1 || print_string(text) == -1 || send_codes({DOUBLE_OFF}) == -1)
            return -1;
    } else if (length <= 36) {
        if (print_string(text) == -1) return -1;
    } else if (send_codes({CONDENSED_ON}) == -1 || print_string(text) == -1 ||
               send_codes({CONDENSED_OFF}) == -1) {
        return -1;
    }
    return print_newline();
}

int print_free_form_labels(int count) {
    PrintJob job;
    // Counting starts from 0 here and is never reset between labels, so the automatic page eject
    // falls after the 60th line end of the run.
    page_number = 0;
    page_line = 0;
    if (printer_ready_prompt() == KEY_ESC || wait_printer_ready() == -1) return -1;
    for (int copy = 0; copy < count; ++copy) {
        // Every copy prints all six rows, empty ones as bare line ends, so each label is six lines
        // long: a count of 3 sends 18 line ends.
        for (const char* line : label_lines) {
            // The copy is capped at LABEL_LINE_WIDTH characters, and print_label_line picks the
            // style from the copy's length.
            std::snprintf(print_line, PRINT_LINE_SIZE, "%.*s", LABEL_LINE_WIDTH, line);
            if (print_label_line(print_line) == -1) return -1;
        }
    }
    return 0;
}

namespace {

// Where the text of line k (1-6) stands: after "k  │ " on row k.
constexpr int TEXT_COLUMN = 9;

// Line k as it shows when it is not edited: the dots behind its text.
void show_label_line(Window* w, int k) {
    // Built once: a blank, 50 dots and a blank, 52 columns starting one column left of the text,
    // so it covers the brackets of the edit field drawn in edit_label_lines.
    static const std::string dots = " " + std::string(LABEL_LINE_WIDTH, '.') + " ";
    win_put_text(w, TEXT_COLUMN - 1, k, clr_white, clr_blue, dots.c_str());
    // The text goes over the dots, so the dots left behind it show the unused width.
    win_put_text(w, TEXT_COLUMN, k, clr_white, clr_blue, label_lines[k - 1]);
}

void paint_label_window(Window* w) {
    const int white = clr_white, blue = clr_blue;
    win_put_text(w, 1, 0, white, blue, cp437("┤Line#├───────────────────┤ Label Text ├"));
    for (int k = 1; k <= LABEL_LINES; ++k) {
        win_printf(w, 4, k, white, blue, cp437("%d  │"), k);
        show_label_line(w, k);
    }
    // Below the lines, the legend draws one band per style, showing how far a line may run in
    // double width, normal and condensed print.
    win_put_text(w, 0, 7, white, blue,
                 cp437("├──────┼─┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼─┤"));
    win_put_text(w, 7, 8, white, blue, cp437("│ <DOUBLE-WIDE->│"));
    win_put_text(w, 7, 9, white, blue, cp437("├───────────────┴───────────────────┐"));
    win_put_text(w, 7, 10, white, blue, cp437("│ <----------- NORMAL-------------->│"));
    win_put_text(w, 7, 11, white, blue, cp437("├───────────────────────────────────┴──────────────┐"));
    win_put_text(w, 7, 12, white, blue, cp437("│ <--------------------- CONDENSED --------------->│"));
    win_put_text(w, 7, 13, white, blue, cp437("┴──────────────────────────────────────────────────┴"));
    // Written down rows 8-12, these pairs spell "PRINT" in one column and "STYLE" in the next,
    // beside the legend.
    const char* const print_style[] = {"P S", "R T", "I Y", "N L", "T E"};
    for (int i = 0; i < 5; ++i) win_put_text(w, 2, 8 + i, clr_light_red, blue, print_style[i]);
}

// Edits the lines in the order 1, 2, ... 6, 1, ... until Esc or F1, which it
// returns.
int edit_label_lines(Window* w) {
    // k runs 1 to 6 and wraps: at k = 6, 6 % 6 + 1 gives 1. Every result other than Esc or F1
    // moves on to the next line, never back.
    for (int k = 1;; k = k % LABEL_LINES + 1) {
        // Bracketed field of 50 underscores, drawn over the same 52 columns as the dotted row so
        // each can erase the other.
        static const std::string field = "[" + std::string(LABEL_LINE_WIDTH, '_') + "]";
        screen_put_text(w->left + TEXT_COLUMN - 1, w->top + k, clr_white, clr_blue, field.c_str());
        // The row's own buffer is edited, so what is typed stays in label_lines for later runs of
        // the screen.
        int result = edit_line(w->left + TEXT_COLUMN + 1, w->top + k + 1, LABEL_LINE_WIDTH,
                               label_lines[k - 1], EDIT_ANY);
        show_label_line(w, k);
        if (result == EDIT_ESC || result == EDIT_F1) return result;
    }
}

// " Print how MANY labels? <1-999> " and the count: 1-999 after Enter, else 0.
int ask_label_count() {
    beep();
    show_status_message(" Print how MANY labels? <1-999> ");
    screen_put_text(33, 23, clr_yellow, clr_brown, "[___]");
    // Any key ending the edit other than Enter gives 0; the typed text is kept all the same.
    if (edit_line(35, 24, 3, label_count_text, EDIT_DIGITS) != EDIT_ENTER) return 0;
    int count = std::atoi(label_count_text);
    // Empty text or "000" gives atoi 0 and is refused, as is nothing above 999, since at most
    // three digits fit.
    return count >= 1 && count <= 999 ? count : 0;
}

}  // namespace

void free_form_label_screen() {
    display_init();
    screen_capture(80, 25);

    Window* w = nullptr;
    ColourRecord colours;
    BorderRecord border;
    if (win_create(&w, 61, 14) < 1) fatal_out_of_memory();
    win_border(w, &border, 's', 's', clr_white, clr_blue);
    win_fill(w, &colours, clr_white, clr_blue, ' ');
    paint_label_window(w);
    win_show(w, -1, 2, 1);
    // The bottom box is hidden while the label window is up and shown again at row 22 on the way
    // out.
    win_hide(bottom_box);
    beep();
    show_status_message(cp437("Enter Label text ....   │ <F1> done │ <ESC> cancel │"));

    // Only F1 leads to the count question and printing; Esc leaves with the edited lines kept.
    if (edit_label_lines(w) == EDIT_F1) {
        int count = ask_label_count();
        // A refused prompt or abandoned printer is not reported here; the screen is torn down the
        // same way after any outcome.
        if (count > 0) print_free_form_labels(count);
    }

    win_hide(w);
    win_show(bottom_box, 0, 22, 1);
    win_destroy(&w);
}
