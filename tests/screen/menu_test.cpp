#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen_fixture.h"

namespace {

// The application's printer menu: its key table, colours, border and shadow.
class MenuTest : public ScreenTest {
  protected:
    MenuKeys keys{{BIOS_KEY_HOME, BIOS_KEY_END, BIOS_KEY_UP, BIOS_KEY_DOWN, BIOS_KEY_ENTER, 0x001B,
                   BIOS_KEY_PGUP, BIOS_KEY_PGDN, 0},
                  nullptr};
    MenuColours colours{{0, 15}, 4, 10, 0};
    BorderRecord border{0, 15, 's', 's'};
    ShadowRecord shadow{3, 0, 219};
    std::string title = cp437_from_utf8("┤ Printer ├");
    const char* items[6] = {"    Epson Compatible     ", "    Brother M-1049  ", "    Tandy DMP-200 ",
                            "    Toshiba P321/P351 ",    "    Return  ",         nullptr};
    int16_t hotkeys[5] = {4, 4, 4, 4, 4};
    Menu menu{&colours, &border, &shadow, &keys, 0, 15, -1, title.c_str(), 32, items, 0, 0, hotkeys};
    Window* window = nullptr;

    void open_and_show() {
        ASSERT_EQ(menu_open(&window, &menu, nullptr, 0, 0), 0);
        ASSERT_EQ(win_show(window, 10, 5, 1), 0);
    }
};

uint16_t key_of(char c) {
    return keyboard_word_for_char(static_cast<uint8_t>(c));
}

TEST_F(MenuTest, PrinterMenuFitsItsItemsIn28By8) {
    open_and_show();
    EXPECT_EQ(window->width, 28);
    EXPECT_EQ(window->height, 8);
    EXPECT_EQ(menu.visible, 5);
    EXPECT_EQ(menu.last_item, 4);
    EXPECT_EQ(window->menu, &menu);
    EXPECT_EQ(row(5, 10, 28), " ┌───────┤ Printer ├───────┐");  // centred on the frame
    EXPECT_EQ(row(6, 10, 28), "█│    Epson Compatible     │");
    EXPECT_EQ(row(10, 10, 28), "█│    Return               │");
    EXPECT_EQ(row(11, 10, 28), "█└─────────────────────────┘");
    EXPECT_EQ(row(12, 10, 28), "███████████████████████████ ");
    EXPECT_EQ(attribute_at(12, 6), 0x0A);  // the bar on the first item, whole row
    EXPECT_EQ(attribute_at(16, 6), 0x0A);
    EXPECT_EQ(attribute_at(36, 6), 0x0A);
    EXPECT_EQ(attribute_at(12, 7), 0xF0);
    EXPECT_EQ(attribute_at(16, 7), 0xF4);  // hot key B
    EXPECT_EQ(attribute_at(11, 7), 0xF0);  // border
}

// A title as wide as the frame less its corners keeps both corners: it is
// centred on the frame, not on the frame and the shadow beside it.
TEST_F(MenuTest, ATitleIsCentredOnTheFrame) {
    title = cp437_from_utf8("┤ Kestle Printer Select ├");
    menu.title = title.c_str();
    open_and_show();
    EXPECT_EQ(row(5, 10, 28), " ┌┤ Kestle Printer Select ├┐");
    // Without a shadow the frame is the whole window.
    menu.shadow = nullptr;
    Window* plain = nullptr;
    ASSERT_EQ(menu_open(&plain, &menu, nullptr, 0, 0), 0);
    ASSERT_EQ(win_show(plain, 40, 5, 1), 0);
    EXPECT_EQ(row(5, 40, 27), "┌┤ Kestle Printer Select ├┐");
}

TEST_F(MenuTest, KeysMoveTheBarAndChooseItems) {
    struct Case {
        std::vector<uint16_t> keys;
        int result;
    } cases[] = {
        {{BIOS_KEY_ESC, BIOS_KEY_PGUP, BIOS_KEY_ENTER}, 0},  // Esc is 011Bh, the table holds 001Bh
        {{BIOS_KEY_UP, BIOS_KEY_ENTER}, 4},                  // wraps to the last item
        {{BIOS_KEY_END, BIOS_KEY_DOWN, BIOS_KEY_ENTER}, 0},  // and back to the first
        {{BIOS_KEY_DOWN, BIOS_KEY_DOWN, BIOS_KEY_UP, BIOS_KEY_ENTER}, 1},
        {{BIOS_KEY_END, BIOS_KEY_ENTER}, 4},
        {{BIOS_KEY_DOWN, BIOS_KEY_HOME, BIOS_KEY_ENTER}, 0},
        {{BIOS_KEY_PGDN, BIOS_KEY_DOWN, BIOS_KEY_ENTER}, 1},  // hook 1 is not set: ignored
        {{key_of('r')}, 4},                                   // the hot key chooses at once
        {{key_of('R')}, 4},
        {{key_of('t')}, 2},  // the first of two items with T
        {{key_of('x'), BIOS_KEY_F1, key_of('b')}, 1},
    };
    open_and_show();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with first key " << std::hex << c.keys[0]);
        menu_select(window, 0);
        for (uint16_t k : c.keys) press_word(k);
        menu_raw_key = 0;
        EXPECT_EQ(menu_run(window), c.result);
        EXPECT_EQ(window->cursor_row, c.result);
        EXPECT_EQ(menu_last_key, c.keys.back());
        EXPECT_EQ(menu_raw_key, 0);
        EXPECT_EQ(headless_keys_left(), 0);
        EXPECT_EQ(attribute_at(12, 6 + c.result), 0x0A);
    }
    // A hot key needs no Enter: the Enter typed after it is still there.
    menu_select(window, 0);
    press({key_of('r'), BIOS_KEY_ENTER});
    EXPECT_EQ(menu_run(window), 4);
    EXPECT_EQ(headless_keys_left(), 1);
}

TEST_F(MenuTest, MovingTheBarRestoresTheHotKeyColour) {
    open_and_show();
    press({BIOS_KEY_DOWN, BIOS_KEY_ENTER});
    ASSERT_EQ(menu_run(window), 1);
    EXPECT_EQ(attribute_at(12, 6), 0xF0);
    EXPECT_EQ(attribute_at(16, 6), 0xF4);  // E of Epson
    EXPECT_EQ(attribute_at(16, 7), 0x0A);  // B of Brother, under the bar
    // The bar stays where it was left for the next run.
    press({BIOS_KEY_ENTER});
    EXPECT_EQ(menu_run(window), 1);
    EXPECT_EQ(menu_select(window, 3), 3);
    EXPECT_EQ(attribute_at(20, 9), 0x0A);
    Window* plain = nullptr;
    ASSERT_GT(win_create(&plain, 3, 3), 0);
    EXPECT_EQ(menu_select(plain, 1), -1);
}

TEST_F(MenuTest, MenuWithoutHotKeysReturnsUnknownKeys) {
    menu.hotkeys = nullptr;
    open_and_show();
    EXPECT_EQ(attribute_at(16, 7), 0xF0);
    struct Case {
        uint16_t key;
        int result;
    } cases[] = {{BIOS_KEY_ESC, 0x011B}, {BIOS_KEY_F1, 0x3B00}, {key_of('r'), key_of('r')}};
    for (const Case& c : cases) {
        menu_raw_key = 0;
        press({BIOS_KEY_DOWN, c.key});
        EXPECT_EQ(menu_run(window), c.result);
        EXPECT_EQ(menu_raw_key, 1);
    }
    EXPECT_EQ(window->cursor_row, 3);
}

TEST_F(MenuTest, ExitKeysEndTheMenu) {
    const uint16_t exits[] = {BIOS_KEY_ESC, BIOS_KEY_F10, 0};
    keys.exit_keys = exits;
    open_and_show();
    press({BIOS_KEY_DOWN, BIOS_KEY_F10});
    EXPECT_EQ(menu_run(window), -1);
    EXPECT_EQ(menu_last_key, BIOS_KEY_F10);
    EXPECT_EQ(window->cursor_row, 1);
}

std::vector<std::pair<Window*, int>> hook_calls;

TEST_F(MenuTest, HookSlotsCallTheHooks) {
    hook_calls.clear();
    menu_hook1 = [](Window* w, int key) { hook_calls.emplace_back(w, key); };
    open_and_show();
    press({BIOS_KEY_PGDN, BIOS_KEY_PGDN, BIOS_KEY_ENTER});
    EXPECT_EQ(menu_run(window), 0);
    ASSERT_EQ(hook_calls.size(), 2u);
    EXPECT_EQ(hook_calls[0].first, window);
    EXPECT_EQ(hook_calls[0].second, BIOS_KEY_PGDN);
}

TEST_F(MenuTest, LongListScrollsThroughAVirtualScreen) {
    const char* numbers[] = {"zero", "one",   "two",   "three", "four", "five",
                             "six",  "seven", "eight", "nine",  nullptr};
    int16_t hot[10] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 0};  // z o w h o i i e e i
    MenuKeys view_keys{{BIOS_KEY_HOME, BIOS_KEY_END, BIOS_KEY_UP, BIOS_KEY_DOWN, BIOS_KEY_ENTER,
                        BIOS_KEY_PGUP, BIOS_KEY_PGDN, 0, 0},
                       nullptr};
    Menu list{&colours, &border, nullptr, &view_keys, 0, 15, 0, nullptr, 32, numbers, 0, 0, hot};
    VirtualScreen* items = nullptr;
    ASSERT_EQ(menu_open(&window, &list, &items, 0, 5), 0);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(list.visible, 3);
    EXPECT_EQ(list.last_item, 9);
    EXPECT_EQ(window->view, items);
    EXPECT_EQ(items->height, 10);
    ASSERT_EQ(win_show(window, 0, 0, 1), 0);
    EXPECT_EQ(row(1, 0, 7), "│zero │");

    struct Case {
        std::vector<uint16_t> keys;
        int result, bar_row, view_top;
    } cases[] = {
        {{BIOS_KEY_DOWN, BIOS_KEY_DOWN, BIOS_KEY_DOWN, BIOS_KEY_ENTER}, 3, 2, 1},
        {{BIOS_KEY_PGDN, BIOS_KEY_ENTER}, 5, 2, 3},
        {{BIOS_KEY_PGDN, BIOS_KEY_PGDN, BIOS_KEY_PGDN, BIOS_KEY_PGDN, BIOS_KEY_ENTER}, 9, 2, 7},
        {{BIOS_KEY_DOWN, BIOS_KEY_ENTER}, 9, 2, 7},  // the view stops at the end
        {{BIOS_KEY_HOME, BIOS_KEY_ENTER}, 7, 0, 7},
        {{BIOS_KEY_UP, BIOS_KEY_UP, BIOS_KEY_ENTER}, 5, 0, 5},
        {{BIOS_KEY_PGUP, BIOS_KEY_PGUP, BIOS_KEY_PGUP, BIOS_KEY_ENTER}, 0, 0, 0},
        {{BIOS_KEY_UP, BIOS_KEY_ENTER}, 0, 0, 0},                 // and at the start
        {{key_of('e'), BIOS_KEY_DOWN, BIOS_KEY_ENTER}, 1, 1, 0},  // no 'e' among zero, one, two: ignored
        {{BIOS_KEY_END, key_of('w')}, 2, 2, 0},
        {{BIOS_KEY_PGDN, BIOS_KEY_PGDN, BIOS_KEY_PGDN, key_of('e')}, 7, 1, 6},  // six, seven, eight in view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "expecting " << c.result);
        for (uint16_t k : c.keys) press_word(k);
        EXPECT_EQ(menu_run(window), c.result);
        EXPECT_EQ(window->cursor_row, c.bar_row);
        EXPECT_EQ(items->view_top, c.view_top);
        EXPECT_EQ(row(1 + c.bar_row, 1, 5).substr(0, 3), std::string(numbers[c.result]).substr(0, 3));
        EXPECT_EQ(attribute_at(1, 1 + c.bar_row), 0x0A);
    }
}

}  // namespace
