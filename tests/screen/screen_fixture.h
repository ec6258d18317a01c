// A fresh headless PC for each kit test, screen rows as UTF-8 text, scripted
// keys, and the kit's state reset afterwards (kit_reset).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/bios/cp437.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/pc.h"
#include "platform/bios/video.h"
#include "platform/headless/headless.h"
#include "screen/display.h"
#include "screen/menu.h"
#include "screen/vscreen.h"
#include "screen/window.h"
#include "tests/support/screen_text.h"

class ScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { power_on(Adapter::VGA, 3); }

    void TearDown() override {
        kit_reset();
        headless_stop();
    }

    // A fresh headless machine with the adapter in the mode, and the kit's
    // display state read from it.
    void power_on(Adapter adapter, uint8_t mode) {
        HeadlessOptions options;
        options.machine.adapter = adapter;
        options.machine.mode = mode;
        headless_start(options);
        ASSERT_EQ(display_init(), mode);
    }

    // Row r of the displayed page as UTF-8, or `count` cells of it from `from`.
    static std::string row(int r) { return headless_screen_text().at(r); }
    static std::string row(int r, int from, int count) { return cells_of(row(r), from, count); }
    static int attribute_at(int col, int r) { return headless_attribute(col, r); }
    static VideoView view() {
        VideoView v;
        video_view(&v);
        return v;
    }

    // Fills the whole screen with one character so that the backdrop shows.
    static void paint_screen(char ch) {
        std::string line(static_cast<size_t>(video.columns), ch);
        for (int r = 0; r < video.rows; ++r) screen_put_text(0, r, 7, 0, line.c_str());
    }

    // Keys for the program's next waits, as BIOS words or as typed text.
    static void press(std::initializer_list<uint16_t> words) {
        for (uint16_t word : words) press_word(word);
    }
    static void press_word(uint16_t word) {
        char key[16];
        std::snprintf(key, sizeof key, "{0x%04X}", word);
        headless_keys(key);
    }
    static void type(const std::string& text) {
        std::string script;
        for (char c : text) script += c == '{' ? std::string("{{") : std::string(1, c);
        headless_keys(script);
    }

    // The characters of a window's buffer row, as UTF-8.
    static std::string buffer_row(const Window* w, int r) {
        std::string bytes;
        for (int c = 0; c < w->width; ++c) {
            uint8_t ch = w->cells[static_cast<size_t>(r) * w->width + c] & 0xFF;
            bytes += static_cast<char>(ch ? ch : ' ');
        }
        return cp437_to_utf8(bytes);
    }
};
