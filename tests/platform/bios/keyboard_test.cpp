// The BIOS keyboard: key words, the buffer, INT 16h and waiting for keys.
#include "platform/bios/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "tests/platform/bios/bios_test_support.h"

namespace {

class Keyboard : public ::testing::Test {
protected:
    // Every test starts from a freshly reset VGA machine in mode 3, and TearDown empties the
    // backend so an idle hook installed by one test cannot run in later ones.
    void SetUp() override { reset_machine(Adapter::VGA, 3); }
    void TearDown() override { set_backend(Backend{}); }
};

TEST(KeyboardWords, EveryPrintableCharacterHasTheScanCodeOfItsKey) {
    // The rows of a US keyboard: consecutive keys have consecutive scan
    // codes; the shifted row gives the same keys.
    struct Row {
        const char* keys;
        uint8_t first_scan;
    };
    const Row rows[] = {
        {"1234567890-=", 0x02}, {"!@#$%^&*()_+", 0x02}, {"qwertyuiop[]", 0x10}, {"QWERTYUIOP{}", 0x10},
        {"asdfghjkl;'`", 0x1E}, {"ASDFGHJKL:\"~", 0x1E}, {"\\zxcvbnm,./", 0x2B}, {"|ZXCVBNM<>?", 0x2B},
        {" ", 0x39},
    };
    std::set<char> covered;
    for (const Row& row : rows) {
        for (int i = 0; row.keys[i]; ++i) {
            char c = row.keys[i];
            // The scan code goes in the high byte and the character in the low byte. For example,
            // 'e' is index 2 of the row starting at 10h, giving 12h << 8 | 65h = 1265h.
            uint16_t expected = static_cast<uint16_t>((row.first_scan + i) << 8 | static_cast<uint8_t>(c));
            EXPECT_EQ(keyboard_word_for_char(static_cast<uint8_t>(c)), expected) << "'" << c << "'";
            // The set catches a character listed in two rows; the loop after it requires every
            // printable character 20h to 7Eh to appear.
            EXPECT_TRUE(covered.insert(c).second) << "'" << c << "' twice in the table";
        }
    }
    for (int c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(covered.count(static_cast<char>(c))) << "missing " << c;
}

TEST(KeyboardWords, ControlAndHighCharacters) {
    struct Case {
        uint8_t character;
        uint16_t word;
    };
    const Case cases[] = {
        {13, 0x1C0D}, {27, 0x011B}, {8, 0x0E08}, {9, 0x0F09}, {1, 0x1E01},   {4, 0x2004},
        {26, 0x2C1A}, {10, 0x240A}, {12, 0x260C}, {0x80, 0x0080}, {0xE1, 0x00E1}, {0xFF, 0x00FF},
    };
    // Characters 80h and above get scan code 0, keeping only the character byte.
    for (const Case& c : cases) EXPECT_EQ(keyboard_word_for_char(c.character), c.word) << int(c.character);
    // Alt words carry a zero character byte, upper and lower case give the same word, and a
    // character without an Alt key, such as '!', gives 0.
    EXPECT_EQ(keyboard_word_for_alt('H'), 0x2300);
    EXPECT_EQ(keyboard_word_for_alt('h'), 0x2300);
    EXPECT_EQ(keyboard_word_for_alt('x'), 0x2D00);
    EXPECT_EQ(keyboard_word_for_alt('1'), 0x7800);
    EXPECT_EQ(keyboard_word_for_alt('0'), 0x8100);
    EXPECT_EQ(keyboard_word_for_alt('!'), 0);
}

TEST_F(Keyboard, ServicesReadLookAndShiftState) {
    // AH=01h looks without removing; with the buffer empty the zero flag is set.
    Registers look = bios_call(0x16, 0x0100);
    EXPECT_TRUE(look.flags & FLAG_ZERO);
    keyboard_push(0x1E61);
    keyboard_push(0x3B00);
    look = bios_call(0x16, 0x0100);
    EXPECT_FALSE(look.flags & FLAG_ZERO);
    EXPECT_EQ(look.ax, 0x1E61);
    // AH=11h also only looks, then AH=00h and AH=10h remove the two keys in the order they were
    // pushed.
    EXPECT_EQ(bios_call(0x16, 0x1100).ax, 0x1E61);  // still there
    EXPECT_EQ(bios_call(0x16, 0x0000).ax, 0x1E61);
    EXPECT_EQ(bios_call(0x16, 0x1000).ax, 0x3B00);
    EXPECT_TRUE(bios_call(0x16, 0x0100).flags & FLAG_ZERO);

    // AH=02h returns the shift state in AL. Pushing the Ins word toggles bit 80h, which is also
    // stored in the BIOS data area and reported by AH=12h, and the grey Ins toggles it back.
    EXPECT_EQ(bios_call(0x16, 0x0200).al, 0x00);
    keyboard_push(0x5200);  // Ins
    EXPECT_EQ(bios_call(0x16, 0x0200).al, 0x80);
    EXPECT_EQ(peek8(0x40, BDA_SHIFT_STATE), 0x80);
    EXPECT_EQ(bios_call(0x16, 0x1200).al, 0x80);
    keyboard_push(0x52E0);  // the grey Ins
    EXPECT_EQ(bios_call(0x16, 0x0200).al, 0x00);
    EXPECT_EQ(bios_call(0x16, 0x0000).ax, 0x5200);  // both are buffered as keys
    EXPECT_EQ(bios_call(0x16, 0x0000).ax, 0x5200);  // the plain service drops E0h
}

TEST_F(Keyboard, PlainServicesSkipEnhancedOnlyKeys) {
    keyboard_push(0x8500);  // F11
    keyboard_push(0x48E0);  // grey Up
    keyboard_push(0x8600);  // F12
    EXPECT_EQ(bios_call(0x16, 0x1100).ax, 0x8500);
    EXPECT_EQ(bios_call(0x16, 0x1000).ax, 0x8500);
    // The enhanced services return F11 and the E0h-marked Up unchanged.
    EXPECT_EQ(bios_call(0x16, 0x1000).ax, 0x48E0);
    keyboard_push(0x48E0);
    // AH=01h discards the 8600h word it cannot return and shows the grey Up with its low byte
    // cleared.
    EXPECT_EQ(bios_call(0x16, 0x0100).ax, 0x4800);  // F12 dropped, Up plain
    EXPECT_EQ(bios_call(0x16, 0x0000).ax, 0x4800);
    EXPECT_TRUE(bios_call(0x16, 0x0100).flags & FLAG_ZERO);
}

TEST_F(Keyboard, BufferHoldsFifteenKeys) {
    // AH=05h stores the word in CX and returns AL=0 on success. The 16th key gets AL=1, so the
    // buffer holds 15 words.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(bios_call(0x16, 0x0500, 0, static_cast<uint16_t>(0x1E61 + i)).al, 0);
    EXPECT_EQ(bios_call(0x16, 0x0500, 0, 0x2C7A).al, 1);
    keyboard_push(0x2C7A);  // dropped as well
    for (int i = 0; i < 15; ++i) EXPECT_EQ(keyboard_read(), 0x1E61 + i);
    uint16_t word;
    EXPECT_FALSE(keyboard_peek(&word));
    // The buffer wraps around.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) keyboard_push(static_cast<uint16_t>(0x0200 + i));
        for (int i = 0; i < 10; ++i) ASSERT_EQ(keyboard_read(), 0x0200 + i);
    }
}

std::vector<bool> idle_calls;
// The flag is recorded in call order. When the caller is about to wait, Esc is pushed so the read
// returns instead of blocking forever.
void record_idle(bool will_wait) {
    idle_calls.push_back(will_wait);
    if (will_wait) keyboard_push(0x011B);
}

TEST_F(Keyboard, IdleHookHearsLooksAndWaits) {
    Backend hooks{};
    hooks.keyboard_idle = record_idle;
    set_backend(hooks);
    idle_calls.clear();
    uint16_t word;
    EXPECT_FALSE(keyboard_peek(&word));
    EXPECT_TRUE(bios_call(0x16, 0x0100).flags & FLAG_ZERO);
    EXPECT_EQ(keyboard_read(), 0x011B);
    EXPECT_TRUE(keyboard_poll(&word));
    EXPECT_EQ(word, 0x011B);
    EXPECT_EQ(bios_call(0x16, 0x0000).ax, 0x011B);
    // The peek and the AH=01h look pass false; keyboard_read, keyboard_poll and the AH=00h read
    // pass true, and each receives the Esc the hook pushed.
    EXPECT_EQ(idle_calls, (std::vector<bool>{false, false, true, true, true}));
    // A buffered key needs no idle call.
    keyboard_push(0x1C0D);
    EXPECT_EQ(keyboard_read(), 0x1C0D);
    // The count stays at five, because the hook is not called when a key is already waiting.
    EXPECT_EQ(idle_calls.size(), 5u);
}

TEST_F(Keyboard, BlockingReadIsWokenByAKeyFromAnotherThread) {
    auto start = std::chrono::steady_clock::now();
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        keyboard_push(0x1C0D);
    });
    uint16_t word = keyboard_read();
    auto waited = std::chrono::steady_clock::now() - start;
    typist.join();
    EXPECT_EQ(word, 0x1C0D);
    // The typist sleeps 50 ms before pushing; requiring 40 ms leaves room for timer granularity
    // while still proving the read blocked.
    EXPECT_GE(waited, std::chrono::milliseconds(40));

    // With the buffer empty, the wait gives up after its 20 ms and returns false.
    EXPECT_FALSE(keyboard_wait(20));
    std::thread late_typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        keyboard_push(0x3920);
    });
    // The wait returns true once the late key arrives, well inside 5000 ms, without taking the
    // key: the read after it still gets 3920h.
    EXPECT_TRUE(keyboard_wait(5000));
    late_typist.join();
    EXPECT_EQ(keyboard_read(), 0x3920);
}

TEST_F(Keyboard, PollReturnsWithoutAKeyAfterAMoment) {
    uint16_t word = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(keyboard_poll(&word));
    // On an empty buffer the poll gives up and returns false in well under half a second instead
    // of blocking.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    keyboard_push(0x1579);
    EXPECT_TRUE(keyboard_poll(&word));
    EXPECT_EQ(word, 0x1579);
}

}  // namespace
