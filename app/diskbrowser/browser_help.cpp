// The disk browser's help window (Alt-H): the keys of the browser, shown
// until a key is pressed.
#include "app/common/text.h"
#include "app/diskbrowser/disk_browser.h"
#include "app/diskbrowser/file_operations.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

// The colour, border and shadow records given to win_fill, win_border and win_shadow for the help
// window.
ColourRecord help_colours;
BorderRecord help_border;
ShadowRecord help_shadow;

// A row of the help text: centred in blue (a heading) or at column 3 in white.
struct HelpLine {
    bool heading;
    const char* text;
};

// One row per entry, starting at window row 2, so the 14 entries fill rows 2-15 of the 18-row
// window. The entry with null text stands for the arrow-key line.
const HelpLine HELP_LINES[] = {
    {true, "---- Place cursor bar on selected Item and ..."},
    {false, "<F1>    Will DELETE selected item"},
    {false, "<F2>    Will COPY item to DESTINATION"},
    {false, "<F3>    Will MOVE selected item to DESTINATION"},
    {false, "<ENTER> Will change to selected <DIR>"},
    {true, "------ Other Functions ------"},
    {false, "<F8>    Run 'DOS' Shell"},
    {false, "<F10>   Execute (Run) Selected Program"},
    {false, "<ESC>   Exit this Service"},
    {true, "------ CURSOR CTRL ------"},
    {false, nullptr},  // the arrows, below
    {false, "<PgUP>/<PgDN> Next Page/Previous Page"},
    {false, "<HOME>        First Page"},
    {false, "<END>         Last Page"},
};

}  // namespace

void dir_help() {
    Window* help = nullptr;
    // A result below 1 means no window: the memory notice is shown and nothing is drawn.
    if (win_create(&help, 55, 18) < 1) {
        no_memory_notice();
        return;
    }
    win_shadow(help, &help_shadow, 3, clr_black, 219);
    win_border(help, &help_border, 's', 's', clr_black, clr_light_cyan);
    win_fill(help, &help_colours, clr_black, clr_cyan, ' ');
    win_put_text(help, -1, 0, clr_black, clr_light_cyan, cp437("┤ HELP ├"));
    int row = 2;
    for (const HelpLine& line : HELP_LINES) {
        if (!line.text)
            win_printf(help, 3, row, clr_white, clr_cyan, "<%c>/<%c>       Cursor Bar UP/DN", 24, 25);
        else if (line.heading)
            win_put_text(help, -1, row, clr_blue, clr_cyan, line.text);
        else
            win_put_text(help, 3, row, clr_white, clr_cyan, line.text);
        ++row;
    }
    // Centred (column -1) at row 3. Any key ends the help, and the window is then hidden and
    // destroyed.
    win_show(help, -1, 3, 1);
    get_key();
    win_hide(help);
    win_destroy(&help);
}
