// A fresh emulated PC for each kit test, screen rows as UTF-8 text, and the
// kit's tables emptied afterwards.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/bios/cp437.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/pc.h"
#include "platform/bios/video.h"
#include "screen/display.h"
#include "screen/menu.h"
#include "screen/vscreen.h"
#include "screen/window.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { power_on(Adapter::VGA, 3); }

    void TearDown() override {
        for (Window*& slot : window_handles) {
            Window* w = slot;
            if (w) win_destroy(&w);
        }
        for (VirtualScreen*& slot : vscreen_handles) {
            VirtualScreen* v = slot;
            if (v) vscr_destroy(&v);
        }
        deepest_level = 0;
        std::fill(std::begin(owner_map), std::end(owner_map), 0);
        use_bios_output = use_retrace_output = 0;
        menu_hook1 = menu_hook2 = nullptr;
    }

    void power_on(Adapter adapter, uint8_t mode) {
        MachineConfig config;
        config.adapter = adapter;
        config.mode = mode;
        machine_reset(config);
        ASSERT_EQ(display_init(), mode);
    }

    // Row r of the displayed page, each cell's glyph (character 0 as a blank).
    static std::string row(int r) {
        VideoView view;
        video_view(&view);
        std::string bytes;
        for (int c = 0; c < view.columns; ++c) {
            uint8_t ch = view.cells[static_cast<size_t>(r) * view.columns + c] & 0xFF;
            bytes += static_cast<char>(ch ? ch : ' ');
        }
        return cp437_to_utf8(bytes);
    }
    // Columns from..from+count-1 of row r, as UTF-8.
    static std::string row(int r, int from, int count) {
        VideoView view;
        video_view(&view);
        std::string bytes;
        for (int c = from; c < from + count; ++c) {
            uint8_t ch = view.cells[static_cast<size_t>(r) * view.columns + c] & 0xFF;
            bytes += static_cast<char>(ch ? ch : ' ');
        }
        return cp437_to_utf8(bytes);
    }
    static uint8_t attribute_at(int col, int r) {
        VideoView view;
        video_view(&view);
        return static_cast<uint8_t>(view.cells[static_cast<size_t>(r) * view.columns + col] >> 8);
    }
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

    static void press(std::initializer_list<uint16_t> words) {
        for (uint16_t word : words) keyboard_push(word);
    }
    static void type(const std::string& text) {
        for (char c : text) keyboard_push(keyboard_word_for_char(static_cast<uint8_t>(c)));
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
