/*
 * Tests the window stack. Windows are cell buffers that win_show places at a level, with 1 in
 * front and the windows behind pushed back. window_levels and deepest_level record that order, and
 * a captured screen sits behind everything at level 255 as the backdrop. Drawing into a window
 * changes its buffer and, only while it is shown, the screen cells it owns. Each test checks the
 * headless VGA screen's rows and attributes, so overlaps, shadows, borders, centring, scrolling,
 * clipping and the three output paths are all judged by what appears.
 */
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

class WindowTest : public ScreenTest {
  protected:
    ColourRecord colours{7, 0};
    BorderRecord border{};
    ShadowRecord shadow{};

    Window* filled(int width, int height, char ch) {
        Window* w = nullptr;
        // EXPECT_GT is used here because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_GT(win_create(&w, width, height), 0);
        win_fill(w, &colours, 7, 0, ch);
        return w;
    }

    // A screen of dots captured as the backdrop.
    void dotted_backdrop() {
        paint_screen('.');
        // The capture returns the cell count: 80 times 25 is 2000.
        ASSERT_EQ(screen_capture(80, 25), 80 * 25);
    }
};

TEST_F(WindowTest, FrontWindowShowsInTheOverlapAndHidingRevealsWhatLiesBeneath) {
    dotted_backdrop();
    Window* a = filled(10, 5, 'A');
    Window* b = filled(10, 5, 'B');
    ASSERT_EQ(win_show(a, 5, 2, 1), 0);
    ASSERT_EQ(win_show(b, 10, 4, 1), 0);
    EXPECT_EQ(a->level, 2);
    EXPECT_EQ(b->level, 1);
    // a is shown first, at level 1. Showing b at level 1 pushes a to level 2, and deepest_level
    // follows the deepest level in use.
    EXPECT_EQ(deepest_level, 2);
    EXPECT_EQ(row(3, 4, 17), ".AAAAAAAAAA......");
    // b at 10,4 covers a from column 10 on row 4, and rows 3 and 8 each show the cells where only
    // one window lies.
    EXPECT_EQ(row(4, 4, 17), ".AAAAABBBBBBBBBB.");
    EXPECT_EQ(row(8, 4, 17), "......BBBBBBBBBB.");

    Window* c = filled(4, 2, 'C');
    ASSERT_EQ(win_show(c, 0, 0, 1), 0);
    EXPECT_EQ(c->level, 1);
    EXPECT_EQ(b->level, 2);
    EXPECT_EQ(a->level, 3);
    EXPECT_EQ(deepest_level, 3);
    EXPECT_EQ(window_levels[1], c);
    EXPECT_EQ(window_levels[2], b);
    EXPECT_EQ(window_levels[3], a);

    ASSERT_EQ(win_hide(b), 0);
    EXPECT_EQ(b->level, 0);
    // Hiding b closes the gap: a moves forward from 3 to 2, and the cells b owned show a or the
    // backdrop again.
    EXPECT_EQ(a->level, 2);
    EXPECT_EQ(deepest_level, 2);
    EXPECT_EQ(row(4, 4, 17), ".AAAAAAAAAA......");
    EXPECT_EQ(row(8, 4, 17), ".................");
    EXPECT_EQ(row(0, 0, 6), "CCCC..");

    ASSERT_EQ(win_hide(a), 0);
    EXPECT_EQ(row(4, 4, 17), ".................");
    // Hiding a hidden window and showing a window that is already shown both return -1.
    EXPECT_EQ(win_hide(a), -1);
    EXPECT_EQ(win_show(c, 0, 0, 1), -1);
}

TEST_F(WindowTest, StackingMovesWindowsOnlyUpToTheFirstFreeLevel) {
    dotted_backdrop();
    Window* d = filled(2, 2, 'D');
    Window* a = filled(2, 2, 'A');
    Window* b = filled(2, 2, 'B');
    Window* e = filled(2, 2, 'E');
    // Showing at level 4 while levels 1 to 3 are empty leaves the gap as it is.
    win_show(d, 0, 0, 4);
    EXPECT_EQ(d->level, 4);
    EXPECT_EQ(deepest_level, 4);
    win_show(a, 2, 0, 1);
    win_show(b, 4, 0, 2);
    win_show(e, 6, 0, 1);
    // e taking level 1 pushes a to 2, and a pushes b to 3. Level 3 was free, so the push stops
    // there and d keeps level 4.
    EXPECT_EQ(e->level, 1);
    EXPECT_EQ(a->level, 2);
    EXPECT_EQ(b->level, 3);
    EXPECT_EQ(d->level, 4);
    EXPECT_EQ(deepest_level, 4);
}

TEST_F(WindowTest, ShadowCornersLeaveTwoCellsTransparent) {
    struct Case {
        int corner;
        const char* rows[4];
        int cursor_col, cursor_row;  // screen position of interior cell 0,0
    } cases[] = {
        {4, {".┌───┐.", ".│   │█", ".└───┘█", "..█████"}, 3, 2},
        {3, {"..┌───┐", ".█│   │", ".█└───┘", ".█████."}, 4, 2},
        {1, {".█████.", ".█┌───┐", ".█│   │", "..└───┘"}, 4, 3},
        {2, {"..█████", ".┌───┐█", ".│   │█", ".└───┘."}, 3, 3},
    };
    // The corner value decides where the shadow lies: 4 bottom-right, 3 bottom-left, 1 top-left, 2
    // top-right. In each case the cell at each far end of the shadow stays transparent and shows a
    // dot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        dotted_backdrop();
        Window* w = nullptr;
        ASSERT_GT(win_create(&w, 6, 4), 0);
        shadow = {static_cast<int16_t>(c.corner), 0x07, 219};
        EXPECT_EQ(win_shadow(w, &shadow, -1, -1, 219), 0);
        // The shadow takes one column and one row, which leaves a 5-by-3 interior; the border then
        // takes one cell from each side, leaving 3 by 1.
        EXPECT_EQ(w->interior_width, 5);
        EXPECT_EQ(w->interior_height, 3);
        border = {7, 0, 's', 's'};
        win_border(w, &border, -1, -1, -1, -1);
        win_fill(w, &colours, 7, 0, ' ');
        EXPECT_EQ(w->interior_width, 3);
        EXPECT_EQ(w->interior_height, 1);
        EXPECT_EQ(w->decorations, 3);
        ASSERT_EQ(win_show(w, 2, 1, 1), 0);
        for (int r = 0; r < 4; ++r) EXPECT_EQ(row(1 + r, 1, 7), c.rows[r]) << "row " << r;
        // Interior cell 0,0 lies one cell inside the border, and one further when the shadow lies
        // to the left or above. A window at 2,1 with the shadow at bottom-right gives 3,2.
        win_set_cursor(w, 0, 0);
        VideoView v = view();
        EXPECT_EQ(v.cursor_col, c.cursor_col);
        EXPECT_EQ(v.cursor_row, c.cursor_row);
        win_destroy(&w);
        EXPECT_EQ(w, nullptr);
        // Destroying the shown window also hides it, so the dots come back.
        EXPECT_EQ(row(1, 0, 10), "..........");
    }
}

TEST_F(WindowTest, ShadowTakesCornerAndAttributeFromItsRecord) {
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 4, 3), 0);
    // A null record is refused even when corner, attribute and character are all given, and
    // nothing is drawn.
    EXPECT_EQ(win_shadow(w, nullptr, 4, 0x70, 219), -1);
    EXPECT_EQ(w->decorations, 0);
    shadow = {4, 0x70, 219};
    // Corner 5 is refused; the corners used in these tests are 1 to 4.
    EXPECT_EQ(win_shadow(w, &shadow, 5, -1, -1), -1);
    EXPECT_EQ(win_shadow(w, &shadow, -1, -1, -1), 0);
    // With -1 for the character the shadow uses a blank, 0x20, and writes it back into the record
    // over the 219 the record held.
    EXPECT_EQ(shadow.ch, 0x20);
    // 0x7020 is attribute 0x70 from the record in the high byte and the blank in the low byte.
    EXPECT_EQ(w->cells[2 * 4 + 1], 0x7020);  // bottom row, second cell
    EXPECT_EQ(w->cells[2 * 4 + 0], 0);       // bottom-left: not part of the shadow
    EXPECT_EQ(w->interior, w->cells);
    EXPECT_EQ(w->interior_width, 3);
    // The shadow lies to the right and below, so the interior still starts at cell 0 and shrinks
    // to 3 by 2.
    EXPECT_EQ(w->interior_height, 2);
}

TEST_F(WindowTest, BorderSetsFollowTheTwoStyles) {
    struct Case {
        int hstyle, vstyle;
        const char* rows[3];
    } cases[] = {
        {'s', 's', {"┌────┐", "│    │", "└────┘"}}, {'d', 'd', {"╔════╗", "║    ║", "╚════╝"}},
        {'s', 'd', {"╓────╖", "║    ║", "╙────╜"}}, {'d', 's', {"╒════╕", "│    │", "╘════╛"}},
        {'S', 'D', {"╓────╖", "║    ║", "╙────╜"}}, {'*', '|', {"******", "|    |", "******"}},
    };
    // 's' gives single lines and 'd' double, and upper case works like lower case. The horizontal
    // style sets the top and bottom rows and the vertical style sets the sides and corner shape.
    // Any other character is drawn as itself, with the corners taken from the horizontal
    // character.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.hstyle));
        screen_clear(7, 0);
        Window* w = nullptr;
        ASSERT_GT(win_create(&w, 6, 3), 0);
        border = {};
        // Style and colour arguments that are given override the record and are written into it,
        // as the checks below show.
        win_border(w, &border, c.hstyle, c.vstyle, 15, 1);
        win_fill(w, &colours, 7, 0, ' ');
        win_show(w, 0, 0, 1);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(row(r, 0, 6), c.rows[r]);
        // Border cells get fg 15 on bg 1, 0x1F, while interior cells keep win_fill's 0x07.
        EXPECT_EQ(attribute_at(0, 0), 0x1F);
        EXPECT_EQ(attribute_at(5, 1), 0x1F);
        EXPECT_EQ(attribute_at(1, 1), 0x07);
        EXPECT_EQ(border.hstyle, c.hstyle);
        EXPECT_EQ(border.vstyle, c.vstyle);
        EXPECT_EQ(border.fg, 15);
        EXPECT_EQ(border.bg, 1);
        EXPECT_EQ(w->interior_width, 4);
        EXPECT_EQ(w->interior_height, 1);
        // The interior starts one row, six cells, and one column into the buffer.
        EXPECT_EQ(w->interior, w->cells + 6 + 1);
        win_destroy(&w);
    }
}

TEST_F(WindowTest, BorderTakesMissingArgumentsFromItsRecord) {
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 5, 3), 0);
    // No record has been given to this window yet, so a -1 has nothing to take its value from and
    // the call fails.
    EXPECT_EQ(win_border(w, nullptr, -1, 's', 7, 0), -1);
    border = {14, 4, 'd', 'd'};
    EXPECT_EQ(win_border(w, &border, -1, -1, -1, -1), 0);
    EXPECT_EQ(buffer_row(w, 0), "╔═══╗");
    // fg 14 on bg 4 gives the attribute 0x4E.
    EXPECT_EQ(w->cells[0] >> 8, 0x4E);
    // A null record now falls back to the one stored by the previous call. Only hstyle changes and
    // is written back into that record, so the double verticals stay.
    EXPECT_EQ(win_border(w, nullptr, 's', -1, -1, -1), 0);
    EXPECT_EQ(buffer_row(w, 0), "╓───╖");
    EXPECT_EQ(buffer_row(w, 1).substr(0, 3), "║");
    EXPECT_EQ(border.hstyle, 's');
}

TEST_F(WindowTest, CentringHalvesTheSpareCells) {
    Window* wide = nullptr;
    ASSERT_GT(win_create(&wide, 41, 6), 0);
    win_put_text(wide, -1, -1, 7, 0, "fifteen letters");
    // -1,-1 centres the text: 41 less 15 leaves 26 spare cells, 13 on each side, and the text
    // lands on row 2 of 6.
    EXPECT_EQ(buffer_row(wide, 2), std::string(13, ' ') + "fifteen letters" + std::string(13, ' '));
    win_put_char(wide, -1, 0, 7, 0, '*');
    // A single cell in 41 columns goes to column 20, leaving 20 on each side.
    EXPECT_EQ(buffer_row(wide, 0).substr(20, 1), "*");

    Window* box = nullptr;
    ASSERT_GT(win_create(&box, 40, 10), 0);
    ASSERT_EQ(win_show(box, -1, -1, 1), 0);
    EXPECT_EQ(box->left, 20);
    EXPECT_EQ(box->top, 7);
    EXPECT_EQ(box->right, 59);
    EXPECT_EQ(box->bottom, 16);
    // On the 80-by-25 screen a 40-by-10 window gets left (80-40)/2=20 and top (25-10)/2=7, rounded
    // down. origin is the byte offset of its first cell: 7 rows of 160 bytes plus 20 cells of 2
    // bytes, 7*160+40.
    EXPECT_EQ(box->origin, 7 * 160 + 40);

    Window* odd = nullptr;
    ASSERT_GT(win_create(&odd, 41, 11), 0);
    ASSERT_EQ(win_show(odd, -1, -1, 1), 0);
    EXPECT_EQ(odd->left, 19);
    // With 39 spare columns the extra one goes to the right, giving left 19; 14 spare rows give
    // top 7.
    EXPECT_EQ(odd->top, 7);
}

TEST_F(WindowTest, ScrollMovesTheInteriorAndBlanksWhatIsFreed) {
    struct Case {
        int n;
        const char* column;  // the interior's first column, top to bottom
    } cases[] = {
        {1, "1234 "}, {2, "234  "},  {-1, " 0123"},  {-2, "  012"},
        {5, "     "}, {99, "     "}, {-99, "     "}, {0, "01234"},
    };
    // A positive n moves the five interior rows up and a negative n moves them down, and freed
    // rows are blanked. A count at or beyond the interior height clears every row, 0 changes
    // nothing, and the border rows never move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        screen_clear(7, 0);
        Window* w = nullptr;
        ASSERT_GT(win_create(&w, 5, 7), 0);
        border = {7, 0, 's', 's'};
        win_border(w, &border, -1, -1, -1, -1);
        win_fill(w, &colours, 7, 0, ' ');
        for (int i = 0; i < 5; ++i) win_printf(w, 1, 1 + i, 7, 0, "%d%d%d", i, i, i);
        win_show(w, 0, 0, 1);
        EXPECT_EQ(win_scroll(w, c.n, 2, 1), 0);
        std::string column;
        for (int r = 1; r <= 5; ++r) column += row(r, 1, 1);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row(0, 0, 5), "┌───┐");
        EXPECT_EQ(row(6, 0, 5), "└───┘");
        if (c.n != 0) {
            int blank_row = c.n > 0 ? 5 : 1;
            // Freed rows get fg 2 on bg 1, 0x12. With n>0 the bottom interior row, 5, is freed;
            // with n<0 the top row, 1.
            EXPECT_EQ(attribute_at(2, blank_row), 0x12);
        }
        win_destroy(&w);
    }
}

TEST_F(WindowTest, DrawingIntoAHiddenWindowChangesOnlyItsBuffer) {
    dotted_backdrop();
    Window* w = filled(10, 3, ' ');
    win_put_text(w, 1, 1, 14, 1, "hidden");
    EXPECT_EQ(row(1, 0, 12), "............");
    win_show(w, 0, 0, 1);
    EXPECT_EQ(row(1, 0, 12), " hidden   ..");
    win_put_text(w, 1, 2, 7, 0, "shown");
    EXPECT_EQ(row(2, 0, 12), " shown    ..");
    // win_recolour changes the attributes of the text but not its characters, and it writes the
    // new colours into the window's colour record.
    win_recolour(w, 4, 2);
    EXPECT_EQ(attribute_at(1, 1), 0x24);
    EXPECT_EQ(row(1, 0, 12), " hidden   ..");
    EXPECT_EQ(colours.fg, 4);
    EXPECT_EQ(colours.bg, 2);
}

TEST_F(WindowTest, TextStopsAtTheEndOfTheBuffer) {
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 4, 2), 0);
    win_put_text(w, 2, 1, 7, 0, "ABCDEFGHIJKLMNOP");
    // Text past the end of the last row is dropped: only AB fit after column 2 of row 1.
    EXPECT_EQ(buffer_row(w, 1), "  AB");
    win_put_text(w, 3, 0, 7, 0, "xyz");  // runs on into the next row
    EXPECT_EQ(buffer_row(w, 0), "   x");
    EXPECT_EQ(buffer_row(w, 1), "yzAB");
    // A position outside the buffer writes nothing.
    win_put_char(w, 9, 9, 7, 0, 'Q');
    EXPECT_EQ(buffer_row(w, 1), "yzAB");
}

TEST_F(WindowTest, WindowsPartlyOffTheScreenAreClipped) {
    dotted_backdrop();
    Window* w = filled(20, 10, 'W');
    ASSERT_EQ(win_show(w, 70, 20, 1), 0);
    // A 20-by-10 window at 70,20 has only columns 70 to 79 and rows 20 to 24 on screen. The rest
    // is clipped, not wrapped onto the start of the next row.
    EXPECT_EQ(row(20, 68, 12), "..WWWWWWWWWW");
    EXPECT_EQ(row(21, 0, 4), "....");
    win_hide(w);
    EXPECT_EQ(row(20, 68, 12), "............");

    Window* far = filled(20, 10, 'F');
    ASSERT_EQ(win_show(far, 125, 45, 2), 0);
    win_put_text(far, 0, 0, 7, 0, "still drawable");
    // Even a window wholly off the screen can be shown, drawn into and hidden.
    EXPECT_EQ(win_hide(far), 0);
}

TEST_F(WindowTest, EveryOutputPathComposesTheSameScreen) {
    std::vector<std::string> screens;
    for (int method = 0; method < 3; ++method) {
        SCOPED_TRACE(method);
        // Both flags are cleared before the backdrop is painted, so each pass captures it the same
        // way. Then one path is chosen for the window work: 0 with neither flag, 1
        // use_bios_output, 2 use_retrace_output.
        use_bios_output = use_retrace_output = 0;
        dotted_backdrop();
        use_bios_output = method == 1;
        use_retrace_output = method == 2;
        Window* a = filled(12, 5, 'a');
        shadow = {4, 0x07, 219};
        Window* b = nullptr;
        ASSERT_GT(win_create(&b, 10, 4), 0);
        win_shadow(b, &shadow, -1, -1, 219);
        border = {15, 1, 'd', 'd'};
        win_border(b, &border, -1, -1, -1, -1);
        win_fill(b, &colours, 7, 0, 'b');
        win_show(a, 3, 2, 1);
        win_show(b, 8, 4, 1);
        win_hide(a);
        win_show(a, 1, 1, 2);
        std::string screen;
        for (int r = 0; r < 10; ++r) screen += row(r, 0, 24) + "\n";
        screens.push_back(screen);
        win_destroy(&a);
        win_destroy(&b);
    }
    EXPECT_EQ(screens[0], screens[1]);
    EXPECT_EQ(screens[0], screens[2]);
    // The same show, hide and re-show sequence must give identical rows on every path, and the ╔
    // check shows the double border reached the screen.
    EXPECT_NE(screens[0].find("╔"), std::string::npos);
}

TEST_F(WindowTest, CreationRunsOutOfHandlesAfter254Windows) {
    std::vector<Window*> windows;
    for (int i = 0; i < 254; ++i) {
        Window* w = nullptr;
        ASSERT_EQ(win_create(&w, 1, 1), i + 1);
        windows.push_back(w);
    }
    // extra starts out pointing at unrelated memory, so the null after the failed call shows the
    // pointer was cleared.
    Window* extra = reinterpret_cast<Window*>(&windows);
    EXPECT_EQ(win_create(&extra, 1, 1), -3);
    EXPECT_EQ(extra, nullptr);
    win_destroy(&windows[99]);
    EXPECT_EQ(windows[99], nullptr);
    // Destroying the window with handle 100 frees that handle, and the next create reuses it.
    EXPECT_EQ(win_create(&extra, 1, 1), 100);
}

TEST_F(WindowTest, CaptureMakesTheBackdropAndDestroyingItLeavesItsImage) {
    paint_screen('.');
    EXPECT_EQ(screen_capture(80, 25), 2000);
    Window* first = screen_backdrop;
    ASSERT_NE(first, nullptr);
    // The backdrop sits at level 255, the deepest, behind every shown window.
    EXPECT_EQ(first->level, 255);
    EXPECT_EQ(window_levels[255], first);

    paint_screen(':');
    EXPECT_EQ(screen_capture(video.columns, video.rows), 2000);
    EXPECT_NE(screen_backdrop, nullptr);
    EXPECT_EQ(window_levels[255], screen_backdrop);
    int alive = 0;
    for (Window* w : window_handles) alive += w != nullptr;
    // A second capture replaces the first backdrop, so only one window handle is in use
    // afterwards.
    EXPECT_EQ(alive, 1);

    Window* w = filled(5, 2, 'x');
    win_show(w, 0, 0, 1);
    win_hide(w);
    EXPECT_EQ(row(0, 0, 6), "::::::");

    Window* backdrop = screen_backdrop;
    win_destroy(&backdrop);
    EXPECT_EQ(window_levels[255], nullptr);
    EXPECT_EQ(screen_backdrop, nullptr);
    // Destroying the backdrop leaves the screen showing its last image.
    EXPECT_EQ(row(0, 0, 6), "::::::");
    // A cell whose owner is gone keeps its image when a window over it goes.
    win_show(w, 0, 0, 1);
    win_hide(w);
    EXPECT_EQ(row(0, 0, 6), "xxxxx:");
}

TEST_F(WindowTest, DestroyingAShownWindowHidesIt) {
    dotted_backdrop();
    Window* w = filled(4, 2, 'Z');
    win_show(w, 1, 1, 1);
    EXPECT_EQ(row(1, 0, 6), ".ZZZZ.");
    win_destroy(&w);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(row(1, 0, 6), "......");
    // With no window shown, deepest_level returns to 0.
    EXPECT_EQ(deepest_level, 0);
}

}  // namespace
