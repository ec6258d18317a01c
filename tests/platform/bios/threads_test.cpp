// The machine used from several threads at once, as the terminal backend
// uses it: the tick thread draws a clock into video memory through its INT
// 1Ch routine, a display thread copies the view, the program draws and
// reads keys. Run under ThreadSanitizer as well (./test builds build/tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/bios/keyboard.h"
#include "platform/bios/timer.h"
#include "tests/platform/bios/bios_test_support.h"

namespace {

std::atomic<int> clock_ticks{0};
std::atomic<int> changes{0};

void note_change() { changes.fetch_add(1, std::memory_order_relaxed); }

// Writes a running count at the top right, as the kit's clock does, and
// moves the cursor through the BIOS like a program would.
void clock_routine() {
    int n = clock_ticks.fetch_add(1) + 1;
    for (int i = 0; i < 4; ++i) {
        uint8_t digit = static_cast<uint8_t>('0' + (n >> (4 * (3 - i)) & 0xF) % 10);
        poke16(0xB800, static_cast<uint16_t>((0 * 80 + 76 + i) * 2), static_cast<uint16_t>(0x1F00 | digit));
    }
    Registers r{};
    r.ah = 0x03;
    pc_interrupt(0x10, r);
}

TEST(Threads, TickThreadDisplayThreadAndProgramTogether) {
    reset_machine(Adapter::VGA, 3);
    Backend hooks{};
    hooks.video_changed = note_change;
    set_backend(hooks);
    clock_use_host();
    clock_ticks = 0;
    set_vector(0x1C, clock_routine);
    timer_start();

    std::atomic<bool> done{false};
    std::atomic<int> views{0};
    std::thread display([&] {
        VideoView view;
        while (!done.load()) {
            video_view(&view);
            ASSERT_EQ(view.cells.size(), 2000u);
            views.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread typist([] {
        for (int i = 0; i < 50; ++i) {
            keyboard_push(keyboard_word_for_char(static_cast<uint8_t>('a' + i % 26)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // The program: reads the 50 keys and echoes them through the teletype,
    // changes blink and the palette on the way.
    for (int i = 0; i < 50; ++i) {
        uint16_t key = keyboard_read();
        Registers r{};
        r.ax = static_cast<uint16_t>(0x0E00 | (key & 0xFF));
        pc_interrupt(0x10, r);
        if (i % 10 == 0) {
            Registers blink{};
            blink.ax = 0x1003;
            blink.bl = static_cast<uint8_t>(i % 20 == 0);
            pc_interrupt(0x10, blink);
        }
    }
    typist.join();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clock_ticks < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    timer_stop();
    done = true;
    display.join();
    set_backend(Backend{});

    EXPECT_GE(clock_ticks, 3);
    EXPECT_GT(views, 0);
    EXPECT_GT(changes, 50);
    EXPECT_EQ(row_text(0).substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(peek8(0xB800, (76 * 2) + 1), 0x1F);
}

}  // namespace
