// The windows made once at start-up and their fixed texts. Shadows are one
// cell of character 219 in black along the bottom and the left edge (the
// report criteria window has it along the bottom and the right edge, so that
// its caption at column 1 lies inside the border).
#include "app/common/screens.h"

#include <string>

#include "app/common/errors.h"
#include "app/common/text.h"
#include "screen/display.h"

// Each pointer stays null until create_windows builds its window.
Window* background_window = nullptr;
Window* bottom_box = nullptr;
Window* progress_window = nullptr;
Window* interrupt_window = nullptr;
Window* criteria_window = nullptr;
Window* rebuild_window = nullptr;
Window* print_counter_window = nullptr;
Window* destroy_window = nullptr;
Window* cataloging_window = nullptr;
Window* file_window = nullptr;
Window* catalog_window = nullptr;
Window* comment_window = nullptr;
Window* backup_window = nullptr;

namespace {

// The colour, border and shadow records a window keeps pointers to.
struct Look {
    ColourRecord colours;
    BorderRecord border;
    ShadowRecord shadow;
};
// One Look per window, thirteen in all, taken in create_windows' order. They are static so that
// the records a window points to last as long as the window.
Look looks[13];

struct Frame {
    // Corner 3 puts the shadow along the bottom and the left edge, and 4 along the bottom and the
    // right edge, as the criteria window has it.
    int shadow_corner;  // 0: no shadow
    int hstyle, vstyle;
    int fg, bg;
};

// Shadow, then border, then fill, each keeping a pointer into `look`. A failed create calls
// fatal_out_of_memory.
Window* build(Look& look, int width, int height, const Frame& frame) {
    Window* w = nullptr;
    if (win_create(&w, width, height) < 1) fatal_out_of_memory();
    if (frame.shadow_corner) win_shadow(w, &look.shadow, frame.shadow_corner, clr_black, 219);
    win_border(w, &look.border, frame.hstyle, frame.vstyle, frame.fg, frame.bg);
    win_fill(w, &look.colours, frame.fg, frame.bg, ' ');
    return w;
}

std::string repeat(const char* utf8, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += cp437(utf8);
    return text;
}

// A divider across a window: its two joints and `inner` lines between.
std::string divider(int inner) {
    // The divider is inner + 2 cells wide. In the 41-wide progress window, with its shadow at
    // column 0, divider(38) at column 1 spans columns 1 to 40, so its joints meet the border on
    // both sides.
    return cp437("├") + repeat("─", inner) + cp437("┤");
}

void centre(Window* w, int row, int fg, int bg, const char* text) {
    win_put_text(w, -1, row, fg, bg, text);
}

}  // namespace

// i steps through looks so that each window gets its own records; the thirteen calls use all
// thirteen Looks.
void create_windows() {
    int i = 0;
    background_window = build(looks[i++], 80, 21, {0, 's', 's', clr_black, clr_white});
    // Fills background_window a second time, white on blue, with no colour record.
    win_fill(background_window, nullptr, clr_white, clr_blue, ' ');
    bottom_box = build(looks[i++], 80, 3, {0, 'd', 'd', clr_black, clr_white});
    progress_window = build(looks[i++], 41, 8, {3, 's', 's', clr_black, clr_white});
    interrupt_window = build(looks[i++], 24, 4, {0, 'd', 'd', clr_red, clr_white});
    criteria_window = build(looks[i++], 65, 6, {4, 'd', 'd', clr_black, clr_white});
    rebuild_window = build(looks[i++], 55, 12, {3, 's', 'd', clr_black, clr_white});
    print_counter_window = build(looks[i++], 31, 6, {3, 'd', 's', clr_black, clr_light_cyan});
    destroy_window = build(looks[i++], 40, 10, {3, 'd', 's', clr_red, clr_light_cyan});
    cataloging_window = build(looks[i++], 64, 8, {3, 'd', 'd', clr_black, clr_white});
    file_window = build(looks[i++], 76, 6, {3, 'd', 's', clr_blue, clr_white});
    catalog_window = build(looks[i++], 65, 9, {3, 'd', 's', clr_black, clr_white});
    comment_window = build(looks[i++], 65, 3, {0, 'd', 's', clr_black, clr_white});
    backup_window = build(looks[i++], 70, 6, {0, 's', 's', clr_black, clr_white});
}

void paint_static_screens() {
    const int black = clr_black, white = clr_white, red = clr_red;
    // Rows 1, 5, 9, 13 and 17 start at column 1, and rows 3 to 19 below start at column 3, so the
    // stars of alternate rows are staggered.
    for (int row = 1; row <= 17; row += 4)
        win_put_text(background_window, 1, row, white, clr_blue,
                     " *      *      *      *      *      *      *      *      *      *      *     *");
    for (int row = 3; row <= 19; row += 4)
        win_put_text(background_window, 3, row, white, clr_blue,
                     "   *      *      *      *      *      *      *      *      *      *     *");

    // Drawn on row 4, joining the border on both sides; clear_progress_window redraws it after
    // emptying the window.
    win_put_text(progress_window, 1, 4, black, white, divider(38).c_str());

    centre(interrupt_window, 1, red, white, "IMPORTANT!");
    centre(interrupt_window, 2, red, white, "Do NOT Interrupt!");

    // Row 0 is the top border, so the caption sits in the frame.
    centre(criteria_window, 0, black, white, cp437("╡ Report Selection Criteria ╞"));
    // criteria_window has its shadow on the right, so column 1 here lies just inside the left
    // border.
    win_put_text(criteria_window, 1, 2, black, white, "          Selection criteria: ");

    centre(rebuild_window, 2, red, white, "Rebuilding your database can take a while,");
    centre(rebuild_window, 3, red, white, "depending upon the size of the file and the");
    centre(rebuild_window, 4, red, white, "speed of this computer.  Once the process has");
    centre(rebuild_window, 5, red, white, "been initiated it MUST NOT BE stopped.");
    centre(rebuild_window, 7, black, white, "Knowing this, do you STILL want to REBUILD?");
    centre(rebuild_window, 8, clr_green, white, "<Y>es/<N>o");

    const int cyan = clr_light_cyan;
    centre(print_counter_window, 1, black, cyan, "Record(s) printed");
    // divider(28) is 30 cells, filling columns 1 to 30 of the 31-wide window, whose shadow is at
    // column 0.
    win_put_text(print_counter_window, 1, 2, black, cyan, divider(28).c_str());
    centre(print_counter_window, 3, black, cyan, "<ESC> to Abort");

    centre(destroy_window, 1, red, cyan, "This selection will DESTROY the");
    centre(destroy_window, 2, red, cyan, "current DATABASE, if it exists,");
    centre(destroy_window, 3, red, cyan, "and WILL NOT BE RECOVERABLE!");
    centre(destroy_window, 4, red, cyan, "If you DOUBT that you want this");
    centre(destroy_window, 5, red, cyan, "to occur, PRESS <ESC> key NOW!");
    // The warning's last lines give the two ways out, Esc or Ctrl-D.
    centre(destroy_window, 6, black, cyan, "Otherwise press <CTRL-D> to continue");
    centre(destroy_window, 7, black, cyan, "this process ...");

    centre(cataloging_window, 0, black, white, cp437("╡ Diskette Cataloging Information ╞"));
    win_put_text(cataloging_window, 2, 1, black, white,
                 "    This Diskette Number: ...      Category: ...............");
    win_put_text(cataloging_window, 2, 2, black, white,
                 "             Tray Number: ...       Subject: ...............");
    win_put_text(cataloging_window, 2, 3, black, white,
                 "          Diskette Title: ..............................");
    win_put_text(cataloging_window, 5, 4, black, white, std::string(55, '.').c_str());
    win_put_text(cataloging_window, 2, 5, black, white, " Date of this cataloging: ");
    // Row 6 of this 8-row window is its bottom border, with the shadow on row 7, so the F1 caption
    // sits in the frame.
    centre(cataloging_window, 6, black, white, cp437("╡ <F1> Done ╞"));

    // These are the same headings that draw_file_form writes again after it scrolls file_window.
    win_put_text(file_window, 2, 1, clr_blue, white,
                 "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ");
    win_put_text(file_window, 2, 2, clr_blue, white,
                 cp437(" ────────────  ─────────  ────────  ──────────  ───    ───    ───    ───"));

    // Both captions go on the top border, row 0.
    centre(catalog_window, 0, black, white, cp437("╡ Disk Information ╞"));
    centre(comment_window, 0, black, white, cp437("┤ Comments ├"));

    centre(backup_window, 0, black, white, cp437("┤ Backup Label Info ├"));
    // This window has no shadow, so row 5 of its 6 rows is the bottom border.
    centre(backup_window, 5, black, white, cp437("┤ <ESC> cancel ├"));
    win_put_text(backup_window, 1, 1, black, white, "     Series Title: ");
    win_put_text(backup_window, 1, 2, black, white, "# disks in backup: ");
    win_put_text(backup_window, 1, 3, black, white, "    Path:");
    win_put_text(backup_window, 1, 4, black, white, " Comment: ");
}
