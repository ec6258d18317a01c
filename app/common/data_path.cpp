// A new data directory: the dialog that asks for it, and making the
// directories it names.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/config.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/settings_file.h"
#include "app/common/text.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

// The dialog's answers, kept between its uses within one run.
char drive_answer[2] = "";
// Holds the 21 characters the pathname field edits and the NUL; drive_answer holds the one letter
// and the NUL.
char pathname_answer[22] = "";

// Handed to win_fill and win_border each time the dialog's window is made.
ColourRecord dialog_colours;
BorderRecord dialog_border;

// The drive letter, ":", a backslash unless the pathname begins with one, and
// the pathname less one trailing backslash.
std::string build_new_path() {
    // Example: drive "D" with pathname "GAMES\" gives "D:\GAMES", with "\UTIL" gives "D:\UTIL",
    // and with an empty pathname gives "D:\".
    std::string path = std::string(drive_answer) + ":";
    std::string name = pathname_answer;
    if (name.empty() || name[0] != '\\') path += '\\';
    if (!name.empty() && name.back() == '\\') name.pop_back();
    return path + name;
}

}  // namespace

void set_new_data_path() {
    std::string new_path;
    // Asks again until the named directories exist or are made; make_path has already reported a
    // failure before the next pass.
    for (;;) {
        int16_t handle = 0;
        if (dos_open(config_path, DOS_OPEN_READ, &handle) != 0) {
            // When kestl.ini cannot be opened, read_configuration writes it if it is missing, or
            // ends the program; the next pass then reads it.
            read_configuration();
            continue;
        }
        Settings settings = read_settings(handle);
        dos_close(handle);
        if (settings.type_read && settings.type < 4) printer_type = static_cast<int16_t>(settings.type);

        // Cancelled: reading kestl.ini again puts back data_path, catalog_name and the lines drawn
        // from them.
        if (prompt_data_path() == -1) {
            read_configuration();
            return;
        }
        new_path = build_new_path();
        if (make_path(new_path.c_str()) == 0) break;
    }
    // Keeps the rule that a data path never ends in a backslash: "D:\" from an empty pathname
    // becomes "D:", the root of D:.
    if (new_path.size() > 1 && new_path.back() == '\\') new_path.pop_back();
    std::snprintf(data_path, sizeof data_path, "%s", new_path.c_str());
    // The same derivation read_configuration uses, so the engine opens the catalogue in the new
    // directory.
    std::snprintf(catalog_name, sizeof catalog_name, "%s\\kestle", data_path);
    show_data_path_line();
    cursor_show(0);
    // Stores the new path so that the next start uses it.
    write_configuration();
}

int prompt_data_path() {
    Window* w = nullptr;
    if (win_create(&w, 50, 9) < 1) {
        show_status_message("Cannot allocate more memory ... Press any key");
        return -1;
    }
    win_border(w, &dialog_border, 's', 's', clr_black, clr_white);
    win_fill(w, &dialog_colours, clr_black, clr_white, ' ');
    win_put_text(w, 4, 2, clr_black, clr_white, "Enter drive letter: ");
    win_put_text(w, 8, 3, clr_black, clr_white, "Enter pathname: ");
    // The divider is 50 columns, one ╞, 48 ═ and one ╡, as wide as the window, and crosses it at
    // row 5.
    std::string divider = cp437("╞");
    for (int i = 0; i < 48; ++i) divider += cp437("═");
    divider += cp437("╡");
    win_put_text(w, 0, 5, clr_black, clr_white, divider.c_str());
    win_put_text(w, -1, 6, clr_black, clr_white, "ESC>Quit                      <ENTER>Continue");
    win_show(w, -1, 8, 1);
    cursor_show(1);

    // Both fields are edited in the brackets at window column 24; edit_line
    // takes 1-based screen positions.
    const int field_col = w->left + 25 + 1;
    int result = 1;
    // A result of 1 means still asking, -1 cancelled and 0 accepted.
    while (result == 1) {
        // The interior is 48 columns: a longer path is cut.
        win_printf(w, -1, 1, clr_black, clr_white, "Current path = %.33s", data_path);
        win_put_text(w, 24, 2, clr_black, clr_white, "[_]");
        int key;
        for (;;) {
            key = edit_line(field_col, w->top + 2 + 1, 1, drive_answer, EDIT_LETTER);
            // The drive may not be left empty: each empty answer beeps and is edited again, unless
            // memory ran out.
            if (drive_answer[0] || key == EDIT_NO_MEMORY) break;
            beep();
        }
        if (key == EDIT_ESC || key == EDIT_NO_MEMORY) {
            result = -1;
        } else if (key == EDIT_UP) {
            beep();
        } else {
            for (;;) {
                win_put_text(w, 24, 3, clr_black, clr_white, "[_____________________]");
                key = edit_line(field_col, w->top + 3 + 1, 21, pathname_answer, EDIT_ANY);
                if (key == EDIT_DOWN) {
                    beep();
                    continue;
                }
                if (key == EDIT_ESC || key == EDIT_NO_MEMORY) result = -1;
                // Up keeps the result at 1 and returns to the drive field; Enter and other keys
                // accept, even an empty pathname.
                if (key != EDIT_UP && result == 1) result = 0;
                break;
            }
        }
    }
    win_hide(w);
    win_destroy(&w);
    cursor_show(0);
    return result;
}

// Makes each prefix that stands before a backslash, except the one ending in the drive's colon.
// For "D:\A\B" the colon at index 1 is skipped, "D:\A" is made at index 3, and the whole path
// comes last.
int make_path(const char* path) {
    size_t length = std::strlen(path);
    for (size_t i = 0; i + 1 < length; ++i) {
        if (path[i + 1] != '\\' || path[i] == ':') continue;
        std::string part(path, i + 1);
        if (make_directory(part.c_str()) == -1) {
            beep();
            return -1;
        }
    }
    return make_directory(path);
}

int make_directory(const char* dir) {
    // An existing directory succeeds here and becomes its drive's current directory; only a failed
    // change tries to make it.
    if (dos_set_directory(dir) == 0) return 0;
    if (dos_make_directory(dir) == 0) return 0;
    beep();
    // The bottom box is hidden while the message shows and is drawn again at row 22 after a key.
    win_hide(bottom_box);
    show_status_message("Path not found/Unable to create directory ...");
    get_key();
    win_show(bottom_box, 0, 22, 1);
    return -1;
}
