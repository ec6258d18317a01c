// Delete, copy and move of the entry under the disk browser's bar: the
// confirmation window and the destination dialog.
#include "app/diskbrowser/file_operations.h"

#include <cstring>

#include "app/common/disk_filter.h"
#include "app/common/prompts.h"
#include "app/common/text.h"
#include "app/diskbrowser/disk_browser.h"
#include "app/diskbrowser/path_parts.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

ColourRecord dialog_colours;
BorderRecord dialog_border;
ShadowRecord dialog_shadow;

constexpr int DESTINATION_WIDTH = 40;
// The destination's first cell on the screen (1-based, as edit_line takes
// it): the op window is centred, so it lies at column 7, row 9.
constexpr int DESTINATION_COL = 30;
constexpr int DESTINATION_ROW = 13;
// What fits of a destination after "              TO> [" inside the frame.
constexpr int SHOWN_DESTINATION = 42;

// Delete, copy and move leave directories alone.
bool refused_directory(const dir_entry* entry) {
    if (!is_directory_entry(entry)) return false;
    beep();
    show_status_message("Cannot perform this operation on ITEM selected ... Press any key");
    get_key();
    show_status_message(" ");
    return true;
}

// A window with a shadow below and on the left, a single-line border in
// black on `border_bg` and a cyan interior; null after no_memory_notice.
Window* make_dialog(int width, int height, int border_bg) {
    Window* window = nullptr;
    if (win_create(&window, width, height) < 1) {
        no_memory_notice();
        return nullptr;
    }
    win_shadow(window, &dialog_shadow, 3, clr_black, 219);
    win_border(window, &dialog_border, 's', 's', clr_black, border_bg);
    win_fill(window, &dialog_colours, clr_black, clr_cyan, ' ');
    return window;
}

void close_dialog(Window*& window) {
    win_hide(window);
    win_destroy(&window);
}

// Waits for one of the characters of `keys` (others are ignored).
int wait_for(const char* keys) {
    for (;;) {
        int key = get_key();
        if (key > 0 && std::strchr(keys, key)) return key;
    }
}

// The typed destination completed from the source: its drive, its directory,
// and its name and extension when neither was typed.
std::string completed_destination(const char* typed, const std::string& source) {
    PathParts destination = split_path(typed), from = split_path(source);
    if (destination.drive.empty()) destination.drive = from.drive;
    if (destination.directory.empty()) destination.directory = from.directory;
    if (destination.name.empty() && destination.extension.empty()) {
        destination.name = from.name;
        destination.extension = from.extension;
    }
    return make_path(destination);
}

// The destination is the source itself, however it is spelled: the same
// path in other letters, or an existing file that the host knows as the
// source (another drive over the same directory, a long host name, "..", a
// symbolic or hard link). Copying a file onto itself would empty it before
// it is read, and a move would then delete it.
bool onto_itself(const std::string& destination, const std::string& source) {
    if (same_dos_path(destination, source)) return true;
    DosFileIdentity to, from;
    if (dos_file_identity(destination.c_str(), &to) == 0 && dos_file_identity(source.c_str(), &from) == 0)
        return to == from;
    char host_destination[4096], host_source[4096];
    return dos_host_path(destination.c_str(), host_destination, sizeof host_destination) == 0 &&
           dos_host_path(source.c_str(), host_source, sizeof host_source) == 0 &&
           std::strcmp(host_destination, host_source) == 0;
}

}  // namespace

std::string entry_path(const dir_entry* entry) {
    PathParts filter = split_path(disk_filter);
    return make_path({filter.drive, filter.directory, entry->base, entry->extension});
}

int delete_selected(const dir_entry* entry) {
    if (refused_directory(entry)) return BROWSE_STAY;
    Window* confirm = make_dialog(34, 7, clr_light_red);
    if (!confirm) return BROWSE_STAY;
    show_status_message("");
    win_put_text(confirm, -1, 0, clr_black, clr_light_red, cp437("┤ DELETE FILE ├"));
    win_printf(confirm, -1, 2, clr_white, clr_cyan, "DELETE %8.8s.%3.3s", entry->base, entry->extension);
    beep();
    win_put_text(confirm, -1, 3, clr_yellow, clr_cyan, "ARE YOU SURE? <Y/N>");
    win_show(confirm, -1, -1, 1);
    int key = wait_for("YyNn");
    if (key == 'Y' || key == 'y') {
        if (dos_delete(entry_path(entry).c_str()) != 0) {
            beep();
            show_status_message("Error in deleting file ... Press any key");
            get_key();
        }
    }
    close_dialog(confirm);
    return BROWSE_REREAD;
}

int copy_or_move(const dir_entry* entry, int mode) {
    if (refused_directory(entry)) return BROWSE_STAY;
    Window* op_window = make_dialog(65, 7, clr_light_cyan);
    if (!op_window) return BROWSE_STAY;
    const bool move = mode == 2;
    const std::string source = entry_path(entry);
    for (;;) {
        win_put_text(op_window, -1, 0, clr_black, clr_light_cyan,
                     cp437(move ? "┤ MOVE FILE ├" : "┤ COPY FILE ├"));
        win_printf(op_window, -1, 2, clr_white, clr_cyan, move ? "MOVE <%8.8s.%3.3s>" : "COPY <%8.8s.%3.3s>",
                   entry->base, entry->extension);
        win_put_text(op_window, 3, 3, clr_white, clr_cyan,
                     "DESTINATION path> [________________________________________]");
        if (!op_window->level) win_show(op_window, -1, -1, 1);

        std::string destination;
        for (;;) {
            show_status_message("Enter 'DESTINATION PATH & Filename to copy file TO ...");
            char typed[DESTINATION_WIDTH + 1] = "";
            edit_line(DESTINATION_COL, DESTINATION_ROW, DESTINATION_WIDTH, typed, EDIT_ANY);
            show_status_message("");
            destination = completed_destination(typed, source);
            if (!onto_itself(destination, source)) break;
            beep();
            show_status_message("Cannot COPY FILE onto itself ... Press any key");
            get_key();
        }

        win_printf(op_window, 3, 3, clr_white, clr_cyan, "              TO> [%.*s", SHOWN_DESTINATION,
                   destination.c_str());
        show_status_message("Is TO correct? <Y/N> ... <ESC> cancels");
        beep();
        int key = wait_for("YyNn\x1B");
        if (key == 'Y' || key == 'y') {
            show_status_message("");
            copy_file(source.c_str(), destination.c_str(), mode);
            break;
        }
        if (key == KEY_ESC) break;
        beep();
    }
    close_dialog(op_window);
    show_status_message("");
    return BROWSE_REREAD;
}
