// The printer dialogs and the print progress line.
#include "app/common/errors.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/print/printer_control.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

struct PrinterDialog {
    const char* title;  // centred on row 1
    int frame_fg, frame_bg;
    int prompt_fg, prompt_bg;  // the "<ESC> to Abort" line
    int col, row;
    int on_esc;  // what Esc returns
};

// A 40 x 7 window with its shadow along the bottom and left edges: Enter
// gives 0, Esc `on_esc`, other keys beep.
int run_printer_dialog(const PrinterDialog& d) {
    Window* w = nullptr;
    ColourRecord colours;
    BorderRecord border;
    ShadowRecord shadow;
    if (win_create(&w, 40, 7) < 1) fatal_out_of_memory();
    win_shadow(w, &shadow, 3, clr_black, 219);
    win_border(w, &border, 'd', 's', d.frame_fg, d.frame_bg);
    win_fill(w, &colours, d.frame_fg, d.frame_bg, ' ');
    win_put_text(w, -1, 1, d.frame_fg, d.frame_bg, d.title);
    win_put_text(w, 1, 3, d.frame_fg, d.frame_bg, cp437("├─────────────────────────────────────┤"));
    win_put_text(w, -1, 4, d.prompt_fg, d.prompt_bg, "<ESC> to Abort    <ENTER> continue");
    win_show(w, d.col, d.row, 1);
    int result;
    for (;;) {
        int key = get_key();
        if (key == KEY_ENTER) {
            result = 0;
            break;
        }
        if (key == KEY_ESC) {
            result = d.on_esc;
            break;
        }
        beep();
    }
    win_hide(w);
    win_destroy(&w);
    return result;
}

const char SPINNER[] = {'\\', '|', '/', '-'};
int spinner = 0;

}  // namespace

int printer_ready_prompt() {
    return run_printer_dialog({"Please Ready Your Printer ..", clr_black, clr_light_cyan, clr_black,
                               clr_light_cyan, 30, 2, KEY_ESC});
}

int printer_not_ready_prompt() {
    // The printer stopped on its own: keys typed before the dialog came up
    // (an Esc meant for the report, say) are not its answer.
    while (kbd_key_waiting()) kbd_bios_call(0);
    return run_printer_dialog({"Printer NOT READY ..", clr_red, clr_white, clr_black, clr_white, 10, 7, -1});
}

void show_print_progress(int n) {
    win_printf(print_counter_window, -1, 1, clr_red, clr_light_cyan, "Record(s) printed [%1c] %4d",
               SPINNER[spinner], n);
    spinner = (spinner + 1) % 4;
}
