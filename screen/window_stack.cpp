// Stacking windows on levels, the ownership map, and copying window buffers
// onto the screen: win_show, win_hide, win_refresh, screen_capture.
#include <algorithm>

#include "screen/display.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/tick.h"
#include "screen/vscreen.h"
#include "screen/window.h"

Window* window_levels[256];
int deepest_level = 0;
uint8_t owner_map[OWNER_MAP_ROWS * OWNER_MAP_COLUMNS];
Window* screen_backdrop = nullptr;

namespace {

int shadow_corner(const Window* w) {
    return w->shadow ? w->shadow->corner : 0;
}

bool on_screen(int col, int row) {
    return col >= 0 && row >= 0 && col < video.columns && row < video.rows && col < OWNER_MAP_COLUMNS &&
           row < OWNER_MAP_ROWS;
}

// The two cells of a shadowed window that keep showing what lies beneath.
bool transparent(const Window* w, int col, int row) {
    switch (shadow_corner(w)) {
        case 1:
        case 4:
            return (row == w->top && col == w->right) || (row == w->bottom && col == w->left);
        case 2:
        case 3:
            return (row == w->top && col == w->left) || (row == w->bottom && col == w->right);
        default:
            return false;
    }
}

void claim(const Window* w) {
    if (!w) return;
    for (int row = w->top; row <= w->bottom; ++row)
        for (int col = w->left; col <= w->right; ++col)
            if (col >= 0 && row >= 0 && col < OWNER_MAP_COLUMNS && row < OWNER_MAP_ROWS &&
                !transparent(w, col, row))
                owner_map[row * OWNER_MAP_COLUMNS + col] = static_cast<uint8_t>(w->handle);
}

// Every shown window claims its cells, deepest first, so the front-most wins.
void claim_all() {
    claim(window_levels[255]);
    for (int level = deepest_level; level >= 1; --level) claim(window_levels[level]);
}

void place(Window* w, int level) {
    window_levels[level] = w;
    w->level = static_cast<uint16_t>(level);
    w->page_level[0] = static_cast<uint8_t>(level);
}

// Puts w on normal level n, moving the windows from n up to the first free
// level one level deeper. False when no free level is left to move them to.
bool stack(Window* w, int n) {
    if (n > deepest_level) {
        place(w, n);
        deepest_level = n;
        return true;
    }
    if (window_levels[n]) {
        int limit = std::min(deepest_level + 1, 254);
        int free_level = n;
        while (free_level <= limit && window_levels[free_level]) ++free_level;
        if (free_level > limit) return false;
        for (int k = free_level; k > n; --k) place(window_levels[k - 1], k);
        deepest_level = std::max(deepest_level, free_level);
    }
    place(w, n);
    return true;
}

}  // namespace

bool win_owns(const Window* w, int col, int row) {
    return col >= 0 && row >= 0 && col < OWNER_MAP_COLUMNS && row < OWNER_MAP_ROWS &&
           owner_map[row * OWNER_MAP_COLUMNS + col] == w->handle;
}

int win_show(Window* w, int col, int row, int level) {
    KitLock lock(kit_mutex());
    if (w->level != 0) return -1;
    if (level < 1 || level > 255) return -1;
    if (col == -1) col = static_cast<uint16_t>(video.columns - w->width) >> 1;
    if (row == -1) row = static_cast<uint16_t>(video.rows - w->height) >> 1;

    if (level == 255) {
        // One backdrop at a time: a window already there is dropped from the
        // slot without a redraw, as if destroyed.
        if (Window* old = window_levels[255]) old->level = 0, old->page_level[0] = 0;
        place(w, 255);
    } else if (!stack(w, level)) {
        return -1;
    }
    w->left = static_cast<int16_t>(col);
    w->top = static_cast<int16_t>(row);
    w->right = static_cast<int16_t>(col + w->width - 1);
    w->bottom = static_cast<int16_t>(row + w->height - 1);
    w->origin = static_cast<uint16_t>(row * video.columns * 2 + col * 2);

    if (level == 255) {
        claim_all();
    } else {
        for (int k = std::min(level + 1, 255); k >= 1; --k) claim(window_levels[k]);
    }
    win_refresh(w);
    return 0;
}

int win_hide(Window* w) {
    KitLock lock(kit_mutex());
    if (w->level == 0) return -1;
    w->page_level[0] = 0;
    if (w->level == 255) {
        window_levels[255] = nullptr;
    } else {
        for (int k = w->level; k < deepest_level; ++k) {
            window_levels[k] = window_levels[k + 1];
            if (window_levels[k]) place(window_levels[k], k);
        }
        window_levels[deepest_level] = nullptr;
        --deepest_level;
    }
    w->level = 0;
    claim_all();

    // The former rectangle, from the buffers of the cells' owners now. A cell
    // that names a window no longer shown (or no window) is left alone, except
    // for the hidden window itself, which then supplies its own old content.
    for (int row = w->top; row <= w->bottom; ++row) {
        for (int col = w->left; col <= w->right; ++col) {
            if (!on_screen(col, row)) continue;
            Window* owner = window_handles[owner_map[row * OWNER_MAP_COLUMNS + col]];
            if (!owner || (owner != w && owner->level == 0)) continue;
            int r = row - owner->top, c = col - owner->left;
            if (r < 0 || c < 0 || r >= owner->height || c >= owner->width) continue;
            screen_put_cell(col, row, owner->cells[static_cast<size_t>(r) * owner->width + c]);
        }
    }
    return 0;
}

void win_refresh_row(Window* w, int r) {
    KitLock lock(kit_mutex());
    if (w->level == 0 || r < 0 || r >= w->height) return;
    int row = w->top + r;
    const uint16_t* cells = w->cells + static_cast<size_t>(r) * w->width;
    if (w->level == 1 && !w->shadow) {
        int first = std::max(0, -static_cast<int>(w->left));
        int last = std::min<int>(w->width, video.columns - w->left);
        if (row >= 0 && row < video.rows && first < last)
            screen_put_cells(w->left + first, row, cells + first, last - first);
        return;
    }
    // Runs of cells the window owns go out together.
    int c = 0;
    while (c < w->width) {
        if (!on_screen(w->left + c, row) || !win_owns(w, w->left + c, row)) {
            ++c;
            continue;
        }
        int end = c + 1;
        while (end < w->width && on_screen(w->left + end, row) && win_owns(w, w->left + end, row)) ++end;
        screen_put_cells(w->left + c, row, cells + c, end - c);
        c = end;
    }
}

void win_refresh(Window* w) {
    KitLock lock(kit_mutex());
    for (int r = 0; r < w->height; ++r) win_refresh_row(w, r);
}

void win_refresh_cell(Window* w, int c, int r) {
    KitLock lock(kit_mutex());
    if (w->level == 0 || c < 0 || r < 0 || c >= w->width || r >= w->height) return;
    int col = w->left + c, row = w->top + r;
    if (on_screen(col, row) && win_owns(w, col, row))
        screen_put_cell(col, row, w->cells[static_cast<size_t>(r) * w->width + c]);
}

int screen_capture(int cols, int rows) {
    KitLock lock(kit_mutex());
    if (screen_backdrop) win_destroy(&screen_backdrop);
    Window* w;
    if (win_create(&w, cols, rows) < 1) return -1;
    bool blank = use_retrace_output;
    if (blank) screen_off();
    size_t count = static_cast<size_t>(w->width) * w->height;
    for (size_t i = 0; i < count; ++i)
        w->cells[i] =
            peek16(video.drawing_base.segment, static_cast<uint16_t>(video.drawing_base.offset + 2 * i));
    if (blank) screen_on();
    screen_backdrop = w;
    win_show(w, 0, 0, 255);
    return cols * rows;
}

void kit_reset() {
    // The clock first, outside the kit lock: the tick routine takes the hook
    // lock before the kit lock.
    if (clock_record) {
        tick_hook_remove(clock_record);
        clock_record = nullptr;
    }
    for (Window*& slot : window_handles) {
        Window* w = slot;
        if (w) win_destroy(&w);
    }
    for (VirtualScreen*& slot : vscreen_handles) {
        VirtualScreen* v = slot;
        if (v) vscr_destroy(&v);
    }
    std::fill(std::begin(window_levels), std::end(window_levels), nullptr);
    deepest_level = 0;
    std::fill(std::begin(owner_map), std::end(owner_map), 0);
    screen_backdrop = nullptr;
    use_bios_output = use_retrace_output = 0;
    menu_hook1 = menu_hook2 = nullptr;
    menu_last_key = 0;
    menu_raw_key = 0;
    kbd_enhanced = 0;
    last_key_code = 0;
}
