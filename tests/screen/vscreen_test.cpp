/*
 * Tests virtual screens: off-screen cell grids that are written by position or as a teletype
 * driven by a TtySettings record. The teletype path takes the line-end mode, tab width, backspace
 * glyph, letter case and the printable control codes from the settings. It moves the cursor as it
 * writes, and it returns -1 when a character has no effect or there is no room for it. A window
 * attached with win_view copies the part in view and then passes later writes and cursor moves
 * straight to the screen. The link holds one window and one screen at a time, and destroying
 * either side undoes it.
 */
#include <string>

#include "screen_fixture.h"

namespace {

// The directory browser's settings: TAB as four blanks, a newline starts a
// new line, capitals, control characters 0-19 shown, 20-31 and 127 ignored.
TtySettings listing_settings() {
    TtySettings s{};
    s.raw = 0;
    s.tab_width = 4;
    s.line_end = TTY_LINES_LF;
    // With erase code 4 a backspace leaves a visible glyph in the erased cell, while
    // TTY_ERASE_BLANK leaves a blank; BackspaceStoresAtThePreviousPosition checks both.
    s.erase_code = 4;
    s.case_mode = TTY_CASE_UPPER;
    for (int c = 0; c < 20; ++c) s.control[c] = 1;
    s.del = 0;
    return s;
}

class VscreenTest : public ScreenTest {
  protected:
    TtySettings settings = listing_settings();
    ColourRecord colours{0, 15};

    // Returns a screen filled in black on white and linked to the fixture's settings. Teletype
    // calls need that link: without a settings record vscr_write_char refuses every character.
    VirtualScreen* make(int width, int height, char fill = ' ') {
        VirtualScreen* v = nullptr;
        EXPECT_GT(vscr_create(&v, width, height), 0);
        vscr_fill(v, &colours, -1, -1, fill);
        v->settings = &settings;
        return v;
    }

    // Unlike buffer_row, this keeps the stored byte as it is, with no blank put in for 0. The cast
    // to char keeps only the low byte of the cell, which holds the character.
    static std::string vrow(const VirtualScreen* v, int r) {
        std::string bytes;
        for (int c = 0; c < v->width; ++c)
            bytes += static_cast<char>(v->cells[static_cast<size_t>(r) * v->width + c]);
        return cp437_to_utf8(bytes);
    }
};

TEST_F(VscreenTest, LineEndModes) {
    struct Case {
        int mode;
        const char* text;
        int result;
        const char* rows[3];
        int col, row;
    } cases[] = {
        {TTY_LINES_CR_LF, "AB\rC\nD", 0, {"CB   ", " D   ", "     "}, 2, 1},
        {TTY_LINES_CR, "AB\rC", 0, {"AB   ", "C    ", "     "}, 1, 1},
        {TTY_LINES_CR, "AB\nC", -1, {"AB   ", "     ", "     "}, 2, 0},
        {TTY_LINES_LF, "AB\nC", 0, {"AB   ", "C    ", "     "}, 1, 1},
        {TTY_LINES_LF, "AB\rC", -1, {"AB   ", "     ", "     "}, 2, 0},
        {TTY_LINES_IGNORE, "AB\r\nC", 0, {"ABC  ", "     ", "     "}, 3, 0},
        {3, "AB\nC", -1, {"AB   ", "     ", "     "}, 2, 0},
        {3, "AB\rC", -1, {"AB   ", "     ", "     "}, 2, 0},
        {TTY_LINES_LF, "a\nb\nc\nd", -1, {"a    ", "b    ", "c    "}, 1, 2},  // no row after the last
    };
    // In CR_LF mode \r returns to column 0 of the same row, so C overwrites A, and \n moves down
    // one row in the same column, so D lands at 1,1. In CR or LF mode the matching code starts a
    // new line at column 0 and the other code is refused. TTY_LINES_IGNORE drops both codes, and
    // mode 3 refuses both.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " text " << testing::PrintToString(c.text));
        settings.line_end = static_cast<int16_t>(c.mode);
        // With case_mode 3, the lowercase text of the last case is stored as typed.
        settings.case_mode = 3;
        VirtualScreen* v = make(5, 3);
        // A refused character ends the write and the whole call returns -1. Characters before it
        // stay written, and the cursor stays where that character would have gone.
        EXPECT_EQ(vscr_write_text(v, 0, 15, c.text), c.result);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(vrow(v, r), c.rows[r]);
        EXPECT_EQ(v->cursor_col, c.col);
        EXPECT_EQ(v->cursor_row, c.row);
        vscr_destroy(&v);
    }
}

TEST_F(VscreenTest, ListingSettingsCapitaliseAndStartNewLines) {
    VirtualScreen* v = make(50, 4);
    // Lowercase is stored as capitals. The leading \n puts the text on row 1, and the trailing \n
    // leaves the cursor at 0,2.
    EXPECT_EQ(
        vscr_tty_printf(v, 0, 15, "\n %u Files, %lu Total Bytes, %u Sub-directories.\n", 3u, 1234ul, 1u), 0);
    EXPECT_EQ(vrow(v, 1), " 3 FILES, 1234 TOTAL BYTES, 1 SUB-DIRECTORIES.    ");
    EXPECT_EQ(v->cursor_col, 0);
    EXPECT_EQ(v->cursor_row, 2);
    // cells[50] is the first cell of row 1, and fg 0 on bg 15 gives the attribute 0xF0.
    EXPECT_EQ(v->cells[50] >> 8, 0xF0);

    // Under TTY_LINES_LF a \r is refused, and nothing is written.
    EXPECT_EQ(vscr_write_char(v, 0, 15, '\r'), -1);
    // \x01 and \x13 are below 20, so they are stored as their CP437 glyphs ☺ and ‼. \x1B, which is
    // 27, and \x7F, which is del, are dropped without failing the call.
    EXPECT_EQ(vscr_write_text(v, 0, 15,
                              "a\x01"
                              "b\x1B"
                              "c\x7F"
                              "d\x13"),
              0);
    EXPECT_EQ(vrow(v, 2).substr(0, std::string("A☺BCD‼ ").size()), "A☺BCD‼ ");
    // Six cells were stored, A ☺ B C D ‼, so the cursor ends at column 6.
    EXPECT_EQ(v->cursor_col, 6);
}

TEST_F(VscreenTest, BackspaceStoresAtThePreviousPosition) {
    struct Case {
        int erase_code;
        const char* glyph;
    } cases[] = {{4, "◘"}, {TTY_ERASE_BLANK, " "}};
    for (const Case& c : cases) {
        settings.erase_code = static_cast<int16_t>(c.erase_code);
        VirtualScreen* v = make(4, 2, '.');
        EXPECT_EQ(vscr_write_char(v, 0, 15, 8), -1);  // nothing before 0,0
        vscr_write_text(v, 0, 15, "ABCDE");
        // ABCDE fills the 4-wide row 0 and puts E at 0,1. The backspace moves back onto E's cell
        // and stores the erase glyph over it.
        EXPECT_EQ(vscr_write_char(v, 0, 15, 8), 0);
        EXPECT_EQ(vrow(v, 1), std::string(c.glyph) + "...");
        EXPECT_EQ(v->cursor_col, 0);
        EXPECT_EQ(vscr_write_char(v, 0, 15, 8), 0);  // from column 0 to the end of the row above
        EXPECT_EQ(v->cursor_col, 3);
        EXPECT_EQ(v->cursor_row, 0);
        // The second backspace overwrites D at 3,0 in the same way.
        EXPECT_EQ(vrow(v, 0), "ABC" + std::string(c.glyph));
        vscr_destroy(&v);
    }
}

TEST_F(VscreenTest, TabWrapsLikeOrdinaryBlanks) {
    VirtualScreen* v = make(50, 3, 'x');
    vscr_set_cursor(v, 48, 0);
    // A tab writes tab_width blanks one at a time, so from column 48 of a 50-wide row two blanks
    // land on row 0 and two wrap onto row 1.
    EXPECT_EQ(vscr_write_char(v, 0, 15, '\t'), 0);
    EXPECT_EQ(vrow(v, 0).substr(46), "xx  ");
    EXPECT_EQ(vrow(v, 1).substr(0, 4), "  xx");
    EXPECT_EQ(v->cursor_col, 2);
    EXPECT_EQ(v->cursor_row, 1);

    settings.tab_width = 0;
    // With tab_width 0 the tab is not expanded: code 9 is stored as its glyph ○ in a single cell,
    // and the x after it stays.
    EXPECT_EQ(vscr_write_char(v, 0, 15, '\t'), 0);
    EXPECT_EQ(vrow(v, 1).substr(0, std::string("  ○x").size()), "  ○x");
}

TEST_F(VscreenTest, AFullRowMovesTheCursorToTheNextAndTheLastRowEndsOutput) {
    VirtualScreen* v = make(4, 2);
    EXPECT_EQ(vscr_write_text(v, 0, 15, "ABCD"), 0);
    EXPECT_EQ(v->cursor_col, 0);
    EXPECT_EQ(v->cursor_row, 1);
    // Filling the last column moves the cursor to column 0 of the next row. After the last row the
    // cursor rests on row 2, one row past the end, and the next character is refused rather than
    // scrolled in.
    EXPECT_EQ(vscr_write_text(v, 0, 15, "EFGH"), 0);
    EXPECT_EQ(v->cursor_row, 2);
    EXPECT_EQ(vscr_write_char(v, 0, 15, 'I'), -1);
    EXPECT_EQ(vrow(v, 0), "ABCD");
    EXPECT_EQ(vrow(v, 1), "EFGH");

    VirtualScreen* unset = nullptr;
    ASSERT_GT(vscr_create(&unset, 4, 1), 0);
    EXPECT_EQ(vscr_write_char(unset, 0, 15, 'x'), -1);  // no settings record
}

TEST_F(VscreenTest, PositionsOutsideAreRefused) {
    VirtualScreen* v = make(6, 2);
    EXPECT_EQ(vscr_put_char(v, -1, 0, 0, 15, 'x'), -1);
    EXPECT_EQ(vscr_put_char(v, 0, -1, 0, 15, 'x'), -1);
    // Each coordinate is checked against 0 and against the width or height, so 6,0 and 0,2 fall
    // just outside a 6-by-2 screen.
    EXPECT_EQ(vscr_put_char(v, 6, 0, 0, 15, 'x'), -1);
    EXPECT_EQ(vscr_put_char(v, 0, 2, 0, 15, 'x'), -1);
    EXPECT_EQ(vscr_put_char(v, 5, 1, 0, 15, 'x'), 0);
    // Text is cut at the end of its row instead of wrapping: abc is stored, def is refused, and
    // the call returns -1.
    EXPECT_EQ(vscr_put_text(v, 3, 0, 0, 15, "abcdef"), -1);
    EXPECT_EQ(vrow(v, 0), "   abc");
    EXPECT_EQ(vrow(v, 1), "     x");
    // The formatted 007 overwrites the start of row 1, and the x at column 5 stays.
    EXPECT_EQ(vscr_printf(v, 0, 1, 0, 15, "%03d", 7), 0);
    EXPECT_EQ(vrow(v, 1), "007  x");
}

TEST_F(VscreenTest, ViewScrollingStopsAtBothEnds) {
    VirtualScreen* v = make(20, 50);
    for (int r = 0; r < 50; ++r) vscr_printf(v, 0, r, 0, 15, "line %02d", r);
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 22, 12), 0);
    BorderRecord border{0, 15, 's', 's'};
    win_border(w, &border, -1, -1, -1, -1);
    // A 22-by-12 window with a border has a 20-by-10 interior, so ten of the fifty lines are in
    // view.
    ASSERT_EQ(win_view(w, v, 0, 0), 0);
    ASSERT_EQ(win_show(w, 0, 0, 1), 0);
    EXPECT_EQ(row(1, 1, 7), "line 00");

    struct Case {
        int n, top;
    } cases[] = {{5, 5}, {100, 40}, {1, 40}, {-3, 37}, {-100, 0}, {-1, 0}, {39, 39}, {1, 40}, {0, 40}};
    // win_scroll moves view_top by n and clamps it to 0 through 40, where 40 is 50 lines less the
    // 10 in view. It returns the new top, so adding 100 to 5 stops at 40 and taking 100 from 37
    // stops at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(win_scroll(w, c.n, 0, 15), c.top);
        EXPECT_EQ(v->view_top, c.top);
        char expected[32];
        std::snprintf(expected, sizeof expected, "line %02d", c.top);
        EXPECT_EQ(row(1, 1, 7), expected);
        // The bottom interior row, screen row 10, shows the line nine below the top.
        std::snprintf(expected, sizeof expected, "line %02d", c.top + 9);
        EXPECT_EQ(row(10, 1, 7), expected);
    }
}

TEST_F(VscreenTest, ShortVirtualScreenLeavesTheLowerRowsAsTheyWere) {
    VirtualScreen* v = make(3, 2, 'v');
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 5, 4), 0);
    ColourRecord window_colours{7, 0};
    // The fill puts w in every cell of the window, including those the view will cover.
    win_fill(w, &window_colours, 7, 0, 'w');
    ASSERT_EQ(win_view(w, v, 0, 0), 0);
    // The 3-by-2 screen covers only the top-left of the 5-by-4 window, and the remaining cells
    // keep the w fill.
    EXPECT_EQ(buffer_row(w, 0), "vvvww");
    EXPECT_EQ(buffer_row(w, 1), "vvvww");
    EXPECT_EQ(buffer_row(w, 2), "wwwww");
    EXPECT_EQ(win_scroll(w, 1, 7, 0), 0);  // no room to move: the view fits already
}

TEST_F(VscreenTest, CellsInViewReachTheShownWindowAtOnce) {
    VirtualScreen* v = make(30, 10);
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 12, 5), 0);
    BorderRecord border{0, 15, 's', 's'};
    win_border(w, &border, -1, -1, -1, -1);
    // View origin 2,3 puts virtual cell 2,3 at interior 0,0. The 10-by-3 interior then spans
    // virtual columns 2 to 11 and rows 3 to 5.
    win_view(w, v, 2, 3);
    win_show(w, 10, 10, 1);

    vscr_put_char(v, 2, 3, 0, 15, 'A');   // top-left of the view
    vscr_put_char(v, 11, 5, 0, 15, 'B');  // bottom-right
    vscr_put_char(v, 12, 5, 0, 15, 'C');  // one column right of the view
    vscr_put_char(v, 2, 6, 0, 15, 'D');   // one row below
    // Only A and B reach the screen; C and D are stored in the virtual screen alone.
    EXPECT_EQ(row(11, 10, 12), "│A         │");
    EXPECT_EQ(row(13, 10, 12), "│         B│");
    EXPECT_EQ(row(14, 10, 12), "└──────────┘");

    // Teletype output follows: the cell appears and a new line moves the cursor.
    vscr_set_cursor(v, 4, 4);
    VideoView cursor = view();
    // The screen column is the window's left edge 10, plus 1 for the border, plus cursor column 4
    // less the view's column 2.
    EXPECT_EQ(cursor.cursor_col, 10 + 1 + 2);
    EXPECT_EQ(cursor.cursor_row, 10 + 1 + 1);
    vscr_write_text(v, 0, 15, "hi\n");
    // The listing settings capitalise hi.
    EXPECT_EQ(row(12, 10, 12), "│  HI      │");
    cursor = view();  // column 0 of the next row is outside the view: the cursor stays
    EXPECT_EQ(cursor.cursor_col, 13);
    EXPECT_EQ(cursor.cursor_row, 12);
    win_view(w, v, 0, 3);
    vscr_set_cursor(v, 3, 4);
    vscr_write_char(v, 0, 15, '\n');
    cursor = view();
    // With the view now starting at column 0, column 0 of row 5 is in view, so the screen cursor
    // follows the newline to 10+1+0 and 10+1+2.
    EXPECT_EQ(cursor.cursor_col, 11);
    EXPECT_EQ(cursor.cursor_row, 13);
}

TEST_F(VscreenTest, DestroyingEitherSideDetachesTheOther) {
    VirtualScreen* v = make(10, 10);
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 5, 5), 0);
    win_view(w, v, 0, 0);
    EXPECT_EQ(v->window, w);
    vscr_destroy(&v);
    // Destroying the screen nulls the caller's pointer and clears the window's view link.
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(w->view, nullptr);

    VirtualScreen* second = make(10, 10);
    win_view(w, second, 0, 0);
    win_destroy(&w);
    EXPECT_EQ(second->window, nullptr);
    // Destroying the window clears the screen's back link, and the screen still takes writes on
    // its own.
    EXPECT_EQ(vscr_put_char(second, 1, 1, 0, 15, 'x'), 0);

    // Attaching elsewhere undoes the old links.
    Window* a = nullptr;
    Window* b = nullptr;
    ASSERT_GT(win_create(&a, 5, 5), 0);
    ASSERT_GT(win_create(&b, 5, 5), 0);
    win_view(a, second, 0, 0);
    win_view(b, second, 0, 0);
    EXPECT_EQ(a->view, nullptr);
    EXPECT_EQ(b->view, second);
    EXPECT_EQ(second->window, b);
}

TEST_F(VscreenTest, HandlesRunOutAfter254) {
    VirtualScreen* all[254];
    for (int i = 0; i < 254; ++i) ASSERT_EQ(vscr_create(&all[i], 1, 1), i + 1);
    VirtualScreen* extra = all[0];
    // Handles run from 1 to 254. Once all are in use, creation returns -3 and sets the pointer to
    // null, even though it held a live screen before the call.
    EXPECT_EQ(vscr_create(&extra, 1, 1), -3);
    EXPECT_EQ(extra, nullptr);
}

}  // namespace
