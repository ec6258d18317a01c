// The title screen: the product name in six letter tiles over eight rules,
// every tile and rule stepping through the sixteen colours, each with its own
// phase, until a key is pressed.
#include <string>

#include "app/common/errors.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/frame/kestle.h"
#include "platform/bios/keyboard.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int TILES = 6;
constexpr int TILE_COLUMNS[TILES] = {5, 17, 29, 41, 53, 65};
constexpr int TILE_ROWS[TILES] = {4, 6, 5, 7, 5, 4};
constexpr int FIRST_RULE_ROW = 5, RULES = 8;

// Each letter as four rows of eight block characters.
const char* const LETTERS[TILES][4] = {
    {"██   ▄█▀", "██ ▄█▀  ", "██▀██▄  ", "██   ▀█▄"}, {"████████", "██▄▄▄▄  ", "██▀▀▀▀  ", "████████"},
    {" ▄██████", "▀██▄▄▄▄ ", " ▀▀▀▀██▄", "██████▀ "}, {"████████", "   ██   ", "   ██   ", "   ██   "},
    {"██      ", "██      ", "██      ", "████████"}, {"████████", "██▄▄▄▄  ", "██▀▀▀▀  ", "████████"},
};

// One animation step: the program idles until the next timer tick, as a HLT
// would, or until a key arrives. In a machine without a running timer (the
// test machine) a waiting key ends the wait at once.
void wait_one_tick() {
    keyboard_wait(55);
}

Window* backdrop = nullptr;
Window* tiles[TILES] = {};
ColourRecord backdrop_colours;
ColourRecord tile_colours[TILES];
BorderRecord tile_borders[TILES];

}  // namespace

void show_splash() {
    if (win_create(&backdrop, 79, 24) < 1) fatal_out_of_memory();
    win_fill(backdrop, &backdrop_colours, clr_black, clr_black, ' ');
    for (int i = 0; i < TILES; ++i) {
        if (win_create(&tiles[i], 10, 6) < 1) fatal_out_of_memory();
        win_border(tiles[i], &tile_borders[i], ' ', ' ', clr_light_red, clr_light_cyan);
        win_fill(tiles[i], &tile_colours[i], clr_light_red, clr_light_cyan, ' ');
    }
    win_show(backdrop, 0, 0, 1);
    for (int i = 0; i < TILES; ++i) {
        for (int row = 0; row < 4; ++row)
            win_put_text(tiles[i], 1, row + 1, clr_light_red, clr_light_cyan, cp437(LETTERS[i][row]));
        win_show(tiles[i], TILE_COLUMNS[i], TILE_ROWS[i], 1);
    }

    std::string rule;
    for (int i = 0; i < 64; ++i) rule += cp437("─");
    do {
        for (int step = 0; step < 16; ++step) {
            for (int i = 0; i < TILES; ++i) win_recolour(tiles[i], (step + 3 * i) % 16, clr_light_cyan);
            for (int r = 0; r < RULES; ++r)
                win_put_text(backdrop, -1, FIRST_RULE_ROW + r, (step + 15 - r) % 16, clr_black, rule.c_str());
            wait_one_tick();
        }
    } while (!kbd_key_waiting());
    kbd_bios_call(0);

    for (int i = 0; i < TILES; ++i) {
        win_hide(tiles[i]);
        win_destroy(&tiles[i]);
    }
    win_hide(backdrop);
    win_destroy(&backdrop);
}
