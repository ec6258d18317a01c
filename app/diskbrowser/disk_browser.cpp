// disk_browser: the sort menu, the listing window over the listing screen,
// and the key loop that moves the bar, pages the view and runs the file
// operations on the entry under the bar.
//
// Browse state while a listing is shown:
//  (1) cur is the entry under the bar, on window row bar_row (1-10), and cur
//      = the view's top row + bar_row - 1.
//  (2) The view moves in pages of 12 rows through the window's virtual-screen
//      scroll, which stops at the last full view; after every move of the
//      view the bar stands on its top row (cur = the new top row, bar_row 1).
//  (3) The bar moves over rows 1-10 only: Down on row 10 pages, so rows 11
//      and 12 of a view are shown but not reached from above.
//  (4) page counts the pages moved down; Up and PgUp at page 0 beep.
//  (5) Every operation that changes the directory, and every change of
//      directory, releases the window, the listing screen and the entries
//      and goes back to the sort menu, which reads the directory again.
#include "app/diskbrowser/disk_browser.h"

#include <cstring>
#include <string>

#include "app/common/disk_filter.h"
#include "app/common/menu_keys.h"
#include "app/common/prompts.h"
#include "app/common/text.h"
#include "app/diskbrowser/file_operations.h"
#include "app/diskbrowser/path_parts.h"
#include "app/diskbrowser/shell.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/vscreen.h"
#include "screen/window.h"

namespace {

constexpr int PAGE_ROWS = 12;
constexpr int LAST_BAR_ROW = 10;

const char* const SORT_ITEMS[] = {
    "   by Filename   ", "   by File Extension", "   by File Size",
    "   by File Date",   "   by File Time",      nullptr,
};
constexpr int SORT_ROWS = 5;

// The key table and looks of every menu of the program; no hot keys, so a
// key the table does not hold comes back from menu_run.
MenuColours sort_colours{{0, 15}, 4, 10, 0};
BorderRecord sort_border{0, 15, 's', 's'};
ShadowRecord sort_shadow{3, 0, 219};
Menu sort_record{
    &sort_colours, &sort_border, &sort_shadow, &standard_menu_keys, 0, 15, -1, nullptr, ' ', SORT_ITEMS, 0, 0,
    nullptr};

ColourRecord listing_colours;
ColourRecord window_colours;
BorderRecord window_border;
ShadowRecord window_shadow;

// The sort menu until a row is chosen: the row, or -1 when the menu cannot
// be built.
int choose_sort_key() {
    sort_record.title = cp437("┤ Sort Selection ├");
    Window* menu = nullptr;
    if (menu_open(&menu, &sort_record, nullptr, 0, 0) < 0) {
        show_status_message("Out of memory ... Press any key");
        get_key();
        return -1;
    }
    win_show(menu, 45, 9, 1);
    int row;
    while ((row = menu_run(menu)) < 0 || row >= SORT_ROWS) beep();
    show_status_message("Reading ... Please wait");
    win_hide(menu);
    win_destroy(&menu);
    return row;
}

struct Browse {
    Window* window = nullptr;
    VirtualScreen* listing = nullptr;
    int cur = 0;
    int bar_row = 1;
    int page = 0;

    void bar(bool highlighted) const { show_bar(window, dir_table[cur], bar_row, highlighted); }
    // Moves the view by `lines`; the bar goes to the new top row.
    void scroll(int lines) {
        cur = win_scroll(window, lines, clr_black, clr_white);
        bar_row = 1;
        bar(true);
    }
    void step(int by) {
        bar(false);
        bar_row += by;
        cur += by;
        bar(true);
    }
};

void release(Browse& browse) {
    if (browse.window) {
        win_hide(browse.window);
        win_destroy(&browse.window);
    }
    if (browse.listing) vscr_destroy(&browse.listing);
    free_directory();
}

// The listing screen and window for the entries read; false after the
// memory notice.
bool open_listing(Browse& browse) {
    if (vscr_create(&browse.listing, 50, static_cast<int>(dir_entry_count) + 4) < 1) {
        no_memory_notice();
        return false;
    }
    vscr_fill(browse.listing, &listing_colours, clr_black, clr_white, ' ');
    browse.listing->settings = &listing_settings;
    show_listing(browse.listing);

    if (win_create(&browse.window, 54, 15) < 1) {
        no_memory_notice();
        return false;
    }
    Window* window = browse.window;
    win_shadow(window, &window_shadow, 3, clr_black, 219);
    win_border(window, &window_border, 's', 's', clr_black, clr_white);
    win_fill(window, &window_colours, clr_black, clr_white, ' ');
    win_printf(window, 2, 0, clr_black, clr_white, cp437("┤ %-.28s ├"), disk_filter);
    win_put_text(window, 3, 13, clr_black, clr_white, cp437("┤                ├"));
    win_put_text(window, 5, 13, clr_red, clr_white, "<ALT-H> = Help");
    window->settings = &listing_settings;
    win_show(window, -1, 4, 1);
    win_view(window, browse.listing, 0, 0);
    browse.bar(true);
    return true;
}

void refuse(const char* message) {
    beep();
    show_status_message(message);
    get_key();
    show_status_message(" ");
}

// Enter: disk_filter names the chosen directory, or the parent for
// "<PARENT>", with the same name pattern. False when the entry is no
// directory or the path would not fit disk_filter.
bool change_directory(const dir_entry* entry) {
    if (!is_directory_entry(entry)) {
        refuse("Selected item NOT a SUB-DIRECTORY .. Press any key");
        return false;
    }
    PathParts filter = split_path(disk_filter);
    std::string& directory = filter.directory;
    if (is_parent_entry(entry)) {
        size_t at = directory.size() >= 2 ? directory.size() - 2 : 0;
        while (at > 0 && directory[at] != '\\') --at;
        directory.erase(at);
        if (directory.empty() || directory.back() != '\\') directory += '\\';
    } else {
        if (directory.empty() || directory.back() != '\\') directory += '\\';
        // The whole name: a directory may have an extension too.
        directory.append(entry->find.name, strnlen(entry->find.name, sizeof entry->find.name));
    }
    if (filter.name.empty()) filter.name.push_back('*');
    if (filter.extension.empty()) filter.extension.assign({'.', '*'});
    std::string changed = make_path(filter);
    if (changed.size() >= sizeof disk_filter) {
        refuse("Directory path is too long .. Press any key");
        return false;
    }
    std::memcpy(disk_filter, changed.c_str(), changed.size() + 1);
    return true;
}

enum class After { Leave, Reread };

After browse_keys(Browse& browse) {
    const int n = static_cast<int>(dir_entry_count);
    for (;;) {
        const dir_entry* entry = dir_table[browse.cur];
        switch (get_key()) {
            case KEY_UP:
                if (browse.page == 0 && browse.bar_row == 1) {
                    beep();
                } else if ((browse.bar_row == 1 || browse.bar_row == 2) && browse.page != 0) {
                    browse.scroll(-PAGE_ROWS);
                    --browse.page;
                } else if (browse.cur == 0) {
                    beep();
                } else {
                    browse.step(-1);
                }
                break;
            case KEY_DOWN:
                if (browse.bar_row >= LAST_BAR_ROW && browse.cur < n) {
                    browse.scroll(PAGE_ROWS);
                    ++browse.page;
                } else if (browse.cur >= n - 1) {
                    beep();
                } else {
                    browse.step(1);
                }
                break;
            case KEY_PGUP:
                if (browse.page == 0) {
                    beep();
                } else {
                    browse.scroll(-PAGE_ROWS);
                    --browse.page;
                }
                break;
            case KEY_PGDN:
                if (n - browse.cur > LAST_BAR_ROW) {
                    browse.scroll(PAGE_ROWS);
                    ++browse.page;
                }
                break;
            case KEY_HOME:
                browse.scroll(-n);
                browse.page = 0;
                break;
            case KEY_END:
                if (n - browse.cur > LAST_BAR_ROW) {
                    browse.scroll(n - browse.cur);
                    browse.page = n / PAGE_ROWS;
                } else {
                    beep();
                }
                break;
            case KEY_ALT_H:
                dir_help();
                break;
            case KEY_F1:
                if (delete_selected(entry) == BROWSE_REREAD) return After::Reread;
                break;
            case KEY_F2:
                if (copy_or_move(entry, 1) == BROWSE_REREAD) return After::Reread;
                break;
            case KEY_F3:
                if (copy_or_move(entry, 2) == BROWSE_REREAD) return After::Reread;
                break;
            case KEY_F8:
                browser_command_shell();
                break;
            case KEY_F10:
                run_selected(entry);
                break;
            case KEY_ENTER:
                if (change_directory(entry)) return After::Reread;
                break;
            case KEY_ESC:
                return After::Leave;
            default:
                beep();
        }
    }
}

}  // namespace

int disk_browser() {
    for (;;) {
        int key = choose_sort_key();
        if (key < 0) return -1;
        read_directory(disk_filter, key);
        if (dir_entry_count == 0) {
            show_status_message("No file(s) or sub-directory(s) found.... Press any key");
            beep();
            get_key();
            show_status_message(" ");
            return 0;
        }
        Browse browse;
        if (!open_listing(browse)) {
            release(browse);
            return 0;
        }
        After after = browse_keys(browse);
        release(browse);
        if (after == After::Leave) return 0;
    }
}
