// The first megabyte: atomic byte and word access, wrap-around, block copies,
// and the backend hearing of writes to the displayed video memory.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

#include "tests/platform/bios/bios_test_support.h"

namespace {

std::atomic<int> video_changes{0};
// Counts every video_changed notice; the tests compare it with the number of writes into the
// displayed window.
void count_video_change() { ++video_changes; }

class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook is installed and the counter zeroed only after the reset, so nothing the reset
        // writes is counted.
        reset_machine(Adapter::VGA, 3);
        Backend hooks{};
        hooks.video_changed = count_video_change;
        set_backend(hooks);
        video_changes = 0;
    }
    void TearDown() override { set_backend(Backend{}); }
};

TEST_F(Memory, BytesWordsAndDoublewordsAreLittleEndian) {
    poke16(0x2000, 0x0010, 0xBEEF);
    EXPECT_EQ(peek8(0x2000, 0x0010), 0xEF);
    EXPECT_EQ(peek8(0x2000, 0x0011), 0xBE);
    poke16(0x2000, 0x0021, 0x1234);  // unaligned
    // The linear address is segment × 16 + offset, so 2000h:0021h and 2002h:0001h are both 20021h.
    EXPECT_EQ(peek16(0x2002, 0x0001), 0x1234);  // the same linear address
    EXPECT_EQ(peek8(0x2000, 0x0021), 0x34);
    poke32(0x2000, 0x0031, 0xA1B2C3D4);
    EXPECT_EQ(peek16(0x2000, 0x0031), 0xC3D4);
    EXPECT_EQ(peek16(0x2000, 0x0033), 0xA1B2);
    EXPECT_EQ(peek32(0x2000, 0x0031), 0xA1B2C3D4u);
}

TEST_F(Memory, AddressesWrapAtOneMegabyte) {
    // F000h:FFFFh is also linear FFFFFh. The word's low byte lands there and its high byte wraps
    // to linear 0.
    poke16(0xFFFF, 0x000F, 0x5AA5);  // linear FFFFFh and 00000h
    EXPECT_EQ(peek8(0xF000, 0xFFFF), 0xA5);
    EXPECT_EQ(peek8(0x0000, 0x0000), 0x5A);
    // FFFF0h + 1Fh = 10000Fh, which wraps to 0000Fh.
    poke8(0xFFFF, 0x001F, 0x77);  // linear 10000Fh is 0000Fh
    EXPECT_EQ(peek8(0x0000, 0x000F), 0x77);
}

TEST_F(Memory, BlockCopiesAtAnyAlignment) {
    std::vector<uint8_t> bytes(301);
    std::iota(bytes.begin(), bytes.end(), 1);
    // One even and one odd start, so the copies are tested at both alignments.
    for (uint32_t start : {0x30000u, 0x30001u}) {
        copy_to_memory(start, bytes.data(), bytes.size());
        std::vector<uint8_t> back(bytes.size());
        copy_from_memory(start, back.data(), back.size());
        EXPECT_EQ(back, bytes) << "at " << start;
        // Byte 300 of the copy holds 301, which wraps to 2Dh in a uint8_t.
        EXPECT_EQ(peek8(0x3000, static_cast<uint16_t>(start - 0x30000 + 300)), 301 & 0xFF);
    }
}

TEST_F(Memory, WritesToTheDisplayedVideoMemoryTellTheBackend) {
    // 0050h:0000h is ordinary memory, so no notice is sent.
    poke8(0x0050, 0, 1);
    poke16(0xB000, 0, 0x0741);  // the monochrome segment is not shown in mode 3
    EXPECT_EQ(video_changes, 0);
    poke16(0xB800, 0, 0x0741);
    EXPECT_EQ(video_changes, 1);
    // BFFFh:000Fh is BFFFFh, the last byte of the window that starts at B8000h.
    poke8(0xBFFF, 0x000F, 1);  // last byte of the colour window
    EXPECT_EQ(video_changes, 2);
    std::vector<uint8_t> screen(4000, 0x20);
    copy_to_memory(0xB8000, screen.data(), screen.size());
    // A whole block inside the window produces one notice, not one per byte.
    EXPECT_EQ(video_changes, 3);  // once for the block
    // B7F00h + 100h ends exactly at B8000h, so no byte of the window is touched. One byte more
    // reaches it and is reported.
    copy_to_memory(0xB7F00, screen.data(), 0x100);  // ends just before the window
    EXPECT_EQ(video_changes, 3);
    copy_to_memory(0xB7F00, screen.data(), 0x101);
    EXPECT_EQ(video_changes, 4);

    set_backend(Backend{});
    // In mode 7 on MDA the displayed window is B0000h, so writes to B800h are no longer reported.
    reset_machine(Adapter::MDA, 7);
    Backend hooks{};
    hooks.video_changed = count_video_change;
    set_backend(hooks);
    video_changes = 0;
    poke16(0xB800, 0, 0x0741);
    EXPECT_EQ(video_changes, 0);
    poke16(0xB000, 0, 0x0741);
    EXPECT_EQ(video_changes, 1);
}

TEST_F(Memory, ResetClearsMemoryButLeavesTheBiosFields) {
    poke16(0x3000, 0, 0x1234);
    machine_reset(machine_of(Adapter::VGA, 3));
    EXPECT_EQ(peek16(0x3000, 0), 0);
    // The reset zeroes ordinary memory but fills the BIOS data area: 640 for the memory size and
    // 378h for the first printer port. INT 12h returns the same 640 in AX.
    EXPECT_EQ(peek16(0x40, BDA_MEMORY_SIZE), 640);
    EXPECT_EQ(peek16(0x40, BDA_PRINTER_PORTS), 0x378);
    EXPECT_EQ(bios_call(0x12, 0).ax, 640);
}

}  // namespace
