/*
 * Checks the decoder that turns bytes read from a terminal into BIOS keyboard words, with the
 * character code in the low byte and the key's scan code in the high byte (0x1E61 is "a", 0x61).
 * Keys with no character, such as Up (0x4800), have a zero low byte. Each case feeds its chunks as
 * separate reads into a fresh decoder, calls flush to stand for the escape time-out when asked,
 * and compares the words collected. The other tests check that pending() reports a half-read
 * sequence, that reset() forgets it, and that a sequence too long to be a key is swallowed whole.
 * Bytes that make no key give no word at all.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"

namespace {

// One case: each string in chunks is a separate feed call, so a sequence can be split between
// reads. When timeout is set the test calls flush and then requires that nothing is left pending.
// An empty want means the bytes must produce no word.
struct KeyCase {
    const char* name;
    std::vector<std::string> chunks;  // bytes as separate reads
    bool timeout;                     // the escape time-out passes after the last chunk
    std::vector<uint16_t> want;
};

// Formats each word as four hex digits and a space, so {0x1E61, 0x3062} gives "1E61 3062 ".
// Comparing these strings instead of vectors makes a failure print readable words.
std::string words(const std::vector<uint16_t>& keys) {
    std::string text;
    for (uint16_t key : keys) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", key);
        text += hex;
    }
    return text;
}

// CR and LF both give Enter 0x1C0D, and DEL and BS both give 0x0E08. A control letter keeps its
// letter's scan code with the control byte low: Ctrl-A is 0x1E01, beside "a" at 0x1E61. A lone Esc
// is held until the time-out, and Esc before a byte makes an Alt key with a zero low byte. In
// xterm parameters, 2 adds Shift, 3 Alt and 5 Ctrl, and Ctrl-F4 becomes a machine key. UTF-8
// decodes to its CP437 byte with a zero high byte. A character with no CP437 form, or with only a
// control code's glyph, gives nothing.
const std::vector<KeyCase> kCases = {
    // Plain characters and the control keys.
    {"letter a", {"a"}, false, {0x1E61}},
    {"letter A", {"A"}, false, {0x1E41}},
    {"letter z", {"z"}, false, {0x2C7A}},
    {"digit 1", {"1"}, false, {0x0231}},
    {"digit 0", {"0"}, false, {0x0B30}},
    {"space", {" "}, false, {0x3920}},
    {"slash", {"/"}, false, {0x352F}},
    {"two letters in one read", {"ab"}, false, {0x1E61, 0x3062}},
    {"Enter as CR", {"\r"}, false, {0x1C0D}},
    {"Enter as LF", {"\n"}, false, {0x1C0D}},
    {"Backspace as DEL", {"\x7f"}, false, {0x0E08}},
    {"Backspace as BS", {"\x08"}, false, {0x0E08}},
    {"Tab", {"\t"}, false, {0x0F09}},
    {"Ctrl-A", {"\x01"}, false, {0x1E01}},
    {"Ctrl-C", {"\x03"}, false, {0x2E03}},
    {"Ctrl-D", {"\x04"}, false, {0x2004}},
    {"Ctrl-P", {"\x10"}, false, {0x1910}},
    {"Ctrl-S", {"\x13"}, false, {0x1F13}},
    {"Ctrl-W", {"\x17"}, false, {0x1117}},
    {"Ctrl-Z", {"\x1a"}, false, {0x2C1A}},
    {"Ctrl-@", {std::string(1, '\0')}, false, {0x0300}},

    // Esc and the time-out.
    {"lone Esc waits for the time-out", {"\x1b"}, false, {}},
    {"lone Esc after the time-out", {"\x1b"}, true, {0x011B}},
    {"Esc twice", {"\x1b\x1b"}, true, {0x011B, 0x011B}},
    {"Esc [ alone is Alt-[", {"\x1b["}, true, {0x1A00}},
    {"Esc O alone is Alt-O", {"\x1bO"}, true, {0x1800}},
    {"sequence split over reads", {"\x1b", "[", "A"}, false, {0x4800}},
    {"complete sequence needs no time-out", {"\x1b[B"}, true, {0x5000}},

    // Function keys: xterm SS3 and CSI forms, linux console.
    {"F1 SS3", {"\x1bOP"}, false, {0x3B00}},
    {"F2 SS3", {"\x1bOQ"}, false, {0x3C00}},
    {"F3 SS3", {"\x1bOR"}, false, {0x3D00}},
    {"F4 SS3", {"\x1bOS"}, false, {0x3E00}},
    {"F1 CSI 11~", {"\x1b[11~"}, false, {0x3B00}},
    {"F2 CSI 12~", {"\x1b[12~"}, false, {0x3C00}},
    {"F3 CSI 13~", {"\x1b[13~"}, false, {0x3D00}},
    {"F4 CSI 14~", {"\x1b[14~"}, false, {0x3E00}},
    {"F5", {"\x1b[15~"}, false, {0x3F00}},
    {"F6", {"\x1b[17~"}, false, {0x4000}},
    {"F7", {"\x1b[18~"}, false, {0x4100}},
    {"F8", {"\x1b[19~"}, false, {0x4200}},
    {"F9", {"\x1b[20~"}, false, {0x4300}},
    {"F10", {"\x1b[21~"}, false, {0x4400}},
    {"F11", {"\x1b[23~"}, false, {0x8500}},
    {"F12", {"\x1b[24~"}, false, {0x8600}},
    {"F1 linux", {"\x1b[[A"}, false, {0x3B00}},
    {"F2 linux", {"\x1b[[B"}, false, {0x3C00}},
    {"F3 linux", {"\x1b[[C"}, false, {0x3D00}},
    {"F4 linux", {"\x1b[[D"}, false, {0x3E00}},
    {"F5 linux", {"\x1b[[E"}, false, {0x3F00}},
    {"F1 CSI P", {"\x1b[P"}, false, {0x3B00}},

    // Cursor and editing keys.
    {"Up CSI", {"\x1b[A"}, false, {0x4800}},
    {"Down CSI", {"\x1b[B"}, false, {0x5000}},
    {"Right CSI", {"\x1b[C"}, false, {0x4D00}},
    {"Left CSI", {"\x1b[D"}, false, {0x4B00}},
    {"Up SS3", {"\x1bOA"}, false, {0x4800}},
    {"Down SS3", {"\x1bOB"}, false, {0x5000}},
    {"Right SS3", {"\x1bOC"}, false, {0x4D00}},
    {"Left SS3", {"\x1bOD"}, false, {0x4B00}},
    {"Home CSI H", {"\x1b[H"}, false, {0x4700}},
    {"Home SS3 H", {"\x1bOH"}, false, {0x4700}},
    {"Home CSI 1~", {"\x1b[1~"}, false, {0x4700}},
    {"Home CSI 7~", {"\x1b[7~"}, false, {0x4700}},
    {"End CSI F", {"\x1b[F"}, false, {0x4F00}},
    {"End SS3 F", {"\x1bOF"}, false, {0x4F00}},
    {"End CSI 4~", {"\x1b[4~"}, false, {0x4F00}},
    {"End CSI 8~", {"\x1b[8~"}, false, {0x4F00}},
    {"Ins", {"\x1b[2~"}, false, {0x5200}},
    {"Del", {"\x1b[3~"}, false, {0x5300}},
    {"PgUp", {"\x1b[5~"}, false, {0x4900}},
    {"PgDn", {"\x1b[6~"}, false, {0x5100}},
    {"Shift-Tab", {"\x1b[Z"}, false, {0x0F00}},
    {"keypad Enter", {"\x1bOM"}, false, {0x1C0D}},
    {"keypad 1", {"\x1bOq"}, false, {0x0231}},
    {"two arrows in one read", {"\x1b[A\x1b[B"}, false, {0x4800, 0x5000}},
    {"key then letter", {"\x1bOPx"}, false, {0x3B00, 0x2D78}},

    // Modifiers.
    {"Shift-F1 xterm", {"\x1b[1;2P"}, false, {0x5400}},
    {"Shift-F1 SS3", {"\x1bO2P"}, false, {0x5400}},
    {"Ctrl-F5", {"\x1b[15;5~"}, false, {0x6200}},
    // Ctrl-F4 and Ctrl-Shift-F4 are the disk changer's keys, not PC keystrokes.
    {"Ctrl-F4 xterm", {"\x1b[1;5S"}, false, {MACHINE_KEY_NEXT_DISKETTE}},
    {"Ctrl-F4 CSI 14~", {"\x1b[14;5~"}, false, {MACHINE_KEY_NEXT_DISKETTE}},
    {"Ctrl-F4 rxvt", {"\x1b[14^"}, false, {MACHINE_KEY_NEXT_DISKETTE}},
    {"Ctrl-Shift-F4 xterm", {"\x1b[1;6S"}, false, {MACHINE_KEY_PREVIOUS_DISKETTE}},
    {"Ctrl-Shift-F4 CSI 14~", {"\x1b[14;6~"}, false, {MACHINE_KEY_PREVIOUS_DISKETTE}},
    {"Ctrl-Shift-F4 rxvt", {"\x1b[14@"}, false, {MACHINE_KEY_PREVIOUS_DISKETTE}},
    {"Ctrl-Alt-F4 is Ctrl-F4", {"\x1b[1;7S"}, false, {MACHINE_KEY_NEXT_DISKETTE}},
    {"Shift-F4 stays a PC key", {"\x1b[1;2S"}, false, {0x5700}},
    {"Alt-F4 stays a PC key", {"\x1b[1;3S"}, false, {0x6B00}},
    {"Alt-F10", {"\x1b[21;3~"}, false, {0x7100}},
    {"Shift-F5 then a", {"\x1b[15;2~a"}, false, {0x5800, 0x1E61}},
    {"Shift-Up is Up", {"\x1b[1;2A"}, false, {0x4800}},
    {"Ctrl-Up", {"\x1b[1;5A"}, false, {0x8D00}},
    {"Ctrl-Left", {"\x1b[1;5D"}, false, {0x7300}},
    {"Ctrl-Right", {"\x1b[1;5C"}, false, {0x7400}},
    {"Ctrl-Home", {"\x1b[1;5H"}, false, {0x7700}},
    {"Ctrl-End", {"\x1b[1;5F"}, false, {0x7500}},
    {"Ctrl-PgUp", {"\x1b[5;5~"}, false, {0x8400}},
    {"Ctrl-PgDn", {"\x1b[6;5~"}, false, {0x7600}},
    {"Ctrl-Del", {"\x1b[3;5~"}, false, {0x9300}},
    {"Alt-Down", {"\x1b[1;3B"}, false, {0xA000}},
    {"rxvt Ctrl-F1", {"\x1b[11^"}, false, {0x5E00}},
    {"rxvt Shift-Ins", {"\x1b[2$"}, false, {0x5200}},
    {"rxvt Ctrl-Home", {"\x1b[7^"}, false, {0x7700}},
    {"rxvt Shift-Up", {"\x1b[a"}, false, {0x4800}},
    {"rxvt Ctrl-Up", {"\x1bOa"}, false, {0x8D00}},

    // Alt + key.
    {"Alt-h", {"\x1bh"}, false, {0x2300}},
    {"Alt-H", {"\x1bH"}, false, {0x2300}},
    {"Alt-x", {"\x1bx"}, false, {0x2D00}},
    {"Alt-1",
     {"\x1b"
      "1"},
     false,
     {0x7800}},
    {"Alt-0",
     {"\x1b"
      "0"},
     false,
     {0x8100}},
    {"Alt-minus", {"\x1b-"}, false, {0x8200}},
    {"Alt-equals", {"\x1b="}, false, {0x8300}},
    {"Alt-Backspace", {"\x1b\x7f"}, false, {0x0E00}},
    {"Alt-Enter", {"\x1b\r"}, false, {0x1C00}},
    {"Alt-Ctrl-A is no key", {"\x1b\x01"}, false, {}},

    // UTF-8 characters.
    {"e acute", {"\xc3\xa9"}, false, {0x0082}},
    {"u umlaut", {"\xc3\xbc"}, false, {0x0081}},
    {"pound sign", {"\xc2\xa3"}, false, {0x009C}},
    {"n tilde", {"\xc3\xb1"}, false, {0x00A4}},
    {"full block", {"\xe2\x96\x88"}, false, {0x00DB}},
    {"e acute split over reads", {"\xc3", "\xa9"}, false, {0x0082}},
    {"euro sign has no CP437 form", {"\xe2\x82\xac"}, false, {}},
    {"smiling face is a control code's glyph", {"\xe2\x98\xba"}, false, {}},
    {"emoji", {"\xf0\x9f\x98\x80"}, false, {}},
    {"stray continuation byte", {"\x80"}, false, {}},
    {"byte FF", {"\xff"}, false, {}},
    {"broken character then letter",
     {"\xc3"
      "A"},
     false,
     {0x1E41}},
    {"half a character at the time-out", {"\xe2\x96"}, true, {}},

    // Sequences that are no key: dropped whole.
    {"unknown CSI number", {"\x1b[99~"}, false, {}},
    {"device attributes reply", {"\x1b[?1;2c"}, false, {}},
    {"bracketed paste start", {"\x1b[200~"}, false, {}},
    {"SGR mouse report", {"\x1b[<0;12;5M"}, false, {}},
    {"keypad 5", {"\x1b[E"}, false, {}},
    {"focus in", {"\x1b[I"}, false, {}},
    {"unfinished CSI at the time-out", {"\x1b[1;5"}, true, {}},
    {"unfinished linux F key at the time-out", {"\x1b[["}, true, {}},
    {"overlong sequence", {"\x1b[" + std::string(40, '1') + "~"}, false, {}},
    {"unknown SS3", {"\x1bOz"}, false, {}},
    {"CSI with an intermediate", {"\x1b[1 q"}, false, {}},
    {"unknown then known", {"\x1b[99~\x1b[A"}, false, {0x4800}},
};

// Uses a fresh decoder for each case, so one case's leftover state cannot reach the next. After a
// flush nothing may stay pending, because a flush must settle whatever was held.
TEST(KeyDecoder, DecodesTerminalBytesIntoBiosWords) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<uint16_t> keys;
        // feed appends any finished words to keys. While a sequence is still incomplete it appends
        // nothing.
        for (const std::string& chunk : c.chunks) decoder.feed(chunk, &keys);
        if (c.timeout) decoder.flush(&keys);
        EXPECT_EQ(words(keys), words(c.want));
        if (c.timeout) {
            EXPECT_FALSE(decoder.pending());
        }
    }
}

// The three reads together form CSI 15;2~, which is Shift-F5 (0x5800). No word appears until the
// final "~" arrives, and no flush is needed to release it.
TEST(KeyDecoder, KeepsAnUnfinishedSequenceAcrossReadsUntilTheTimeout) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.feed("\x1b[1", &keys);
    EXPECT_TRUE(decoder.pending());
    EXPECT_TRUE(keys.empty());
    decoder.feed("5;2", &keys);
    EXPECT_TRUE(keys.empty());
    decoder.feed("~", &keys);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(words(keys), words({0x5800}));
}

// Forty parameter digits are more than any key uses, so each sequence must be dropped up to and
// including its final byte. What follows must still decode normally: "q" is 0x1071, and a CR that
// breaks off the sequence still gives Enter.
TEST(KeyDecoder, ASequenceTooLongToBeAKeyIsDroppedWholeHoweverTheReadsSplitIt) {
    const std::string long_parameters(40, '5');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<uint16_t> keys;  // after the sequence
    } cases[] = {
        {"CSI ended by its final", "\x1b[" + long_parameters + ";2Aq", {0x1071}},
        {"CSI with intermediates", "\x1b[" + long_parameters + "  ~q", {0x1071}},
        {"CSI ended by rxvt's $", "\x1b[" + long_parameters + "$q", {0x1071}},
        {"CSI broken off by a control key", "\x1b[" + long_parameters + "\r", {0x1C0D}},
        {"SS3 ended by its final", "\x1bO" + long_parameters + "Pq", {0x1071}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sequence is read whole, then 1, 3 and 7 bytes at a time, so its end falls at a
        // different place within a read each time.
        for (size_t piece : {c.bytes.size(), size_t{1}, size_t{3}, size_t{7}}) {
            KeyDecoder decoder;
            std::vector<uint16_t> keys;
            // The last piece can be shorter than the others; substr stops at the end of the
            // string.
            for (size_t at = 0; at < c.bytes.size(); at += piece)
                decoder.feed(c.bytes.substr(at, piece), &keys);
            EXPECT_FALSE(decoder.pending()) << piece;
            EXPECT_EQ(words(keys), words(c.keys)) << "read " << piece << " bytes at a time";
        }
    }
}

// Once the time-out has turned the Esc into a key, "[A" no longer completes Up. It decodes as the
// plain characters "[" (0x1A5B) and "A" (0x1E41).
TEST(KeyDecoder, AfterTheTimeoutTheNextBytesStartAfresh) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.feed("\x1b", &keys);
    decoder.flush(&keys);
    decoder.feed("[A", &keys);
    EXPECT_EQ(words(keys), words({0x011B, 0x1A5B, 0x1E41}));
}

// reset drops the held "\x1b[2" and emits nothing. So the "~" that follows is a plain tilde
// (0x297E) rather than the end of Ins, CSI 2~.
TEST(KeyDecoder, ResetForgetsAnUnfinishedSequence) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.feed("\x1b[2", &keys);
    decoder.reset();
    EXPECT_FALSE(decoder.pending());
    decoder.feed("~", &keys);
    EXPECT_EQ(words(keys), words({0x297E}));
}

}  // namespace
