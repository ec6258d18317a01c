#include "platform/terminal/key_decoder.h"

#include "platform/bios/cp437.h"
#include "platform/bios/keyboard.h"

namespace {

constexpr uint8_t ESC = 0x1B;
// Longest escape sequence taken in; anything longer is noise and is dropped.
constexpr size_t kMaxSequence = 32;

// Modifier bits of the xterm parameter (value - 1).
enum : int { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4, MOD_META = 8 };

// An extended key and the scan codes a PC keyboard gives it plain, with
// Shift, with Ctrl and with Alt.
struct ExtendedKey {
    uint8_t plain, shift, ctrl, alt;
};

enum Key { HOME, UP, PGUP, LEFT, RIGHT, END, DOWN, PGDN, INS, DEL, F1, F11 = F1 + 10, F12, NO_KEY };

ExtendedKey extended(Key key) {
    switch (key) {
        case HOME:
            return {0x47, 0x47, 0x77, 0x97};
        case UP:
            return {0x48, 0x48, 0x8D, 0x98};
        case PGUP:
            return {0x49, 0x49, 0x84, 0x99};
        case LEFT:
            return {0x4B, 0x4B, 0x73, 0x9B};
        case RIGHT:
            return {0x4D, 0x4D, 0x74, 0x9D};
        case END:
            return {0x4F, 0x4F, 0x75, 0x9F};
        case DOWN:
            return {0x50, 0x50, 0x91, 0xA0};
        case PGDN:
            return {0x51, 0x51, 0x76, 0xA1};
        case INS:
            return {0x52, 0x52, 0x92, 0xA2};
        case DEL:
            return {0x53, 0x53, 0x93, 0xA3};
        case F11:
            return {0x85, 0x87, 0x89, 0x8B};
        case F12:
            return {0x86, 0x88, 0x8A, 0x8C};
        default: {
            uint8_t n = static_cast<uint8_t>(key - F1);  // F1 .. F10
            return {static_cast<uint8_t>(0x3B + n), static_cast<uint8_t>(0x54 + n),
                    static_cast<uint8_t>(0x5E + n), static_cast<uint8_t>(0x68 + n)};
        }
    }
}

// The BIOS word of an extended key with the xterm modifier bits: Ctrl wins
// over Alt, Alt over Shift, as the PC keyboard reports one of them.
uint16_t extended_word(Key key, int modifiers) {
    // Ctrl-F4 and Ctrl-Shift-F4 change diskettes in the machine's disk changer.
    if (key == F1 + 3 && (modifiers & MOD_CTRL) != 0)
        return (modifiers & MOD_SHIFT) != 0 ? MACHINE_KEY_PREVIOUS_DISKETTE : MACHINE_KEY_NEXT_DISKETTE;
    ExtendedKey k = extended(key);
    uint8_t scan = k.plain;
    if (modifiers & MOD_CTRL) {
        scan = k.ctrl;
    } else if (modifiers & (MOD_ALT | MOD_META)) {
        scan = k.alt;
    } else if (modifiers & MOD_SHIFT) {
        scan = k.shift;
    }
    return static_cast<uint16_t>(scan << 8);
}

// "CSI n ~": the key numbered n (vt220 and linux-console numbering).
Key tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return HOME;
        case 2:
            return INS;
        case 3:
            return DEL;
        case 4:
        case 8:
            return END;
        case 5:
            return PGUP;
        case 6:
            return PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<Key>(F1 + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<Key>(F1 + 5 + n - 17);
        case 23:
            return F11;
        case 24:
            return F12;
        default:
            return NO_KEY;
    }
}

// The key of a CSI or SS3 sequence by its final letter.
Key letter_key(uint8_t final) {
    switch (final) {
        case 'A':
        case 'a':
            return UP;
        case 'B':
        case 'b':
            return DOWN;
        case 'C':
        case 'c':
            return RIGHT;
        case 'D':
        case 'd':
            return LEFT;
        case 'H':
            return HOME;
        case 'F':
            return END;
        case 'P':
            return F1;
        case 'Q':
            return static_cast<Key>(F1 + 1);
        case 'R':
            return static_cast<Key>(F1 + 2);
        case 'S':
            return static_cast<Key>(F1 + 3);
        default:
            return NO_KEY;
    }
}

// Alt + a character key: the key's scan code and character 0. The digit
// row has scan codes of its own with Alt (78h for 1 .. 83h for =).
uint16_t alt_word(uint8_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return keyboard_word_for_alt(static_cast<char>(c));
    if (c == ' ') return 0x3920;
    uint16_t word = keyboard_word_for_char(c);
    uint8_t scan = static_cast<uint8_t>(word >> 8);
    if (scan == 0) return 0;
    if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan + 0x76);
    return static_cast<uint16_t>(scan << 8);
}

// A plain byte below 80h.
uint16_t byte_word(uint8_t c) {
    switch (c) {
        case 0x00:
            return 0x0300;  // Ctrl-@ (Ctrl-2 on a PC)
        case 0x08:
        case 0x7F:
            return 0x0E08;
        case 0x09:
            return 0x0F09;
        case 0x0A:
        case 0x0D:
            return 0x1C0D;
        case ESC:
            return 0x011B;
        default:
            return keyboard_word_for_char(c);
    }
}

size_t utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(uint8_t c) {
    return (c & 0xC0) == 0x80;
}

// Parameters of a CSI sequence: "1;5" gives 1 and 5; missing ones are 1.
void parse_parameters(const uint8_t* p, size_t n, int* first, int* modifier) {
    int values[2] = {0, 0};
    bool seen[2] = {false, false};
    int index = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == ';') {
            if (++index > 1) break;
        } else if (p[i] >= '0' && p[i] <= '9' && values[index] < 1000) {
            values[index] = values[index] * 10 + (p[i] - '0');
            seen[index] = true;
        }
    }
    *first = seen[0] ? values[0] : 1;
    *modifier = seen[1] ? values[1] : 1;
}

class Decoding {
  public:
    Decoding(const uint8_t* p, size_t n, bool at_end, std::vector<uint16_t>* keys,
             DroppedSequence* dropping = nullptr)
        : p_(p), n_(n), at_end_(at_end), keys_(keys), dropping_(dropping) {}

    // Decodes the keystroke at the start; returns the bytes it took (dropped
    // bytes count as taken), 0 when more bytes are needed.
    size_t one() {
        uint8_t c = p_[0];
        if (c == ESC) return escape();
        if (c >= 0x80) return utf8();
        emit(byte_word(c));
        return 1;
    }

  private:
    void emit(uint16_t word) {
        if (word != 0) keys_->push_back(word);
    }
    // Bytes are missing: wait for them, or at the time-out drop all there is.
    size_t incomplete() { return at_end_ ? n_ : 0; }

    size_t escape() {
        if (n_ == 1) {
            if (!at_end_) return 0;
            emit(0x011B);
            return 1;
        }
        uint8_t c = p_[1];
        if (c == '[') return csi();
        if (c == 'O') return ss3();
        if (c == ESC) {  // Esc pressed twice; the second one starts afresh
            emit(0x011B);
            return 1;
        }
        if (c >= 0x20 && c < 0x7F) {
            emit(alt_word(c));
            return 2;
        }
        switch (c) {
            case 0x7F:
            case 0x08:
                emit(0x0E00);
                return 2;  // Alt-Backspace
            case 0x0D:
                emit(0x1C00);
                return 2;  // Alt-Enter
            case 0x09:
                emit(0xA500);
                return 2;  // Alt-Tab
            default:
                break;
        }
        if (c >= 0x80) {  // Alt + a non-ASCII character: no such PC key
            size_t length = utf8_length(c);
            if (length == 0) return 2;
            if (n_ < 1 + length) return incomplete();
            return 1 + length;
        }
        return 2;  // Alt + another control key
    }

    size_t csi() {
        if (n_ == 2) {
            if (!at_end_) return 0;
            emit(alt_word('['));
            return 2;
        }
        if (p_[2] == '[') {  // linux console F1 .. F5: "Esc [ [ A" .. "Esc [ [ E"
            if (n_ == 3) return incomplete();
            if (p_[3] >= 'A' && p_[3] <= 'E') emit(extended_word(static_cast<Key>(F1 + p_[3] - 'A'), 0));
            return 4;
        }
        size_t i = 2;
        while (i < n_ && p_[i] >= 0x30 && p_[i] <= 0x3F) ++i;
        size_t parameters_end = i;
        // rxvt ends a modified key with "$" (Shift) right after the digits.
        bool rxvt_shift = i < n_ && p_[i] == '$' && i > 2;
        if (!rxvt_shift) {
            while (i < n_ && p_[i] >= 0x20 && p_[i] <= 0x2F) ++i;
        }
        if (i == n_) {  // too long: noise, dropped up to its end
            if (i < kMaxSequence) return incomplete();
            if (!at_end_ && dropping_) *dropping_ = {DroppedSequence::Csi, parameters_end == i};
            return n_;
        }
        uint8_t final = p_[i];
        if (!rxvt_shift && (final < 0x40 || final > 0x7E)) return i;  // broken off: drop what came
        size_t taken = i + 1;
        if (taken > kMaxSequence) return taken;
        if (parameters_end != i && !rxvt_shift) return taken;  // intermediates: not a key
        const uint8_t* parameters = p_ + 2;
        size_t parameter_count = parameters_end - 2;
        if (parameter_count > 0 && parameters[0] >= 0x3C) return taken;  // private replies ("?", ">", "<")
        int first, modifier;
        parse_parameters(parameters, parameter_count, &first, &modifier);
        int modifiers = modifier >= 1 && modifier <= 16 ? modifier - 1 : 0;
        switch (final) {
            case '~':
            case '^':
            case '$':
            case '@': {
                if (final == '^') modifiers |= MOD_CTRL;
                if (final == '$') modifiers |= MOD_SHIFT;
                if (final == '@') modifiers |= MOD_CTRL | MOD_SHIFT;
                Key key = tilde_key(first);
                if (key != NO_KEY) emit(extended_word(key, modifiers));
                return taken;
            }
            case 'Z':
                emit(0x0F00);
                return taken;  // Shift-Tab
            case 'a':
            case 'b':
            case 'c':
            case 'd':  // rxvt Shift + arrow
                emit(extended_word(letter_key(final), MOD_SHIFT));
                return taken;
            default:
                break;
        }
        Key key = letter_key(final);
        if (key != NO_KEY) emit(extended_word(key, modifiers));
        return taken;
    }

    size_t ss3() {
        if (n_ == 2) {
            if (!at_end_) return 0;
            emit(alt_word('O'));
            return 2;
        }
        size_t i = 2;
        while (i < n_ && p_[i] >= '0' && p_[i] <= '9') ++i;
        if (i == n_) {
            if (i < kMaxSequence) return incomplete();
            if (!at_end_ && dropping_) *dropping_ = {DroppedSequence::Ss3, false};
            return n_;
        }
        uint8_t final = p_[i];
        if (final < 0x40 || final > 0x7E) return i;
        size_t taken = i + 1;
        if (taken > kMaxSequence) return taken;
        int first, modifier;
        parse_parameters(p_ + 2, i - 2, &first, &modifier);
        int modifiers = i > 2 && first >= 1 && first <= 16 ? first - 1 : 0;
        if (final == 'M') {  // keypad Enter
            emit(0x1C0D);
            return taken;
        }
        if (final >= 'a' && final <= 'd') {  // rxvt Ctrl + arrow
            emit(extended_word(letter_key(final), MOD_CTRL));
            return taken;
        }
        if ((final >= 'j' && final <= 'y') || final == 'X') {  // application keypad
            static const char kKeypad[] = "*+,-./0123456789";
            char c = final == 'X' ? '=' : kKeypad[final - 'j'];
            emit(keyboard_word_for_char(static_cast<uint8_t>(c)));
            return taken;
        }
        Key key = letter_key(final);
        if (key != NO_KEY) emit(extended_word(key, modifiers));
        return taken;
    }

    size_t utf8() {
        size_t length = utf8_length(p_[0]);
        if (length == 0) return 1;  // not a lead byte: dropped
        for (size_t i = 1; i < length; ++i) {
            if (i == n_) return incomplete();
            if (!is_continuation(p_[i])) return i;  // broken character: dropped
        }
        std::string character(reinterpret_cast<const char*>(p_), length);
        std::string cp437 = cp437_from_utf8(character);
        if (cp437.size() == 1 && static_cast<uint8_t>(cp437[0]) >= 0x80) emit(static_cast<uint8_t>(cp437[0]));
        return length;
    }

    const uint8_t* p_;
    size_t n_;
    bool at_end_;
    std::vector<uint16_t>* keys_;
    DroppedSequence* dropping_;
};

}  // namespace

// The bytes an overlong sequence goes on with are dropped the way its whole
// would have been: parameters (digits for SS3), then intermediates, then a
// final byte that ends it; any other byte ends it and is a key of its own.
size_t KeyDecoder::drop(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        bool parameter =
            dropping_.kind == DroppedSequence::Csi ? c >= 0x30 && c <= 0x3F : c >= '0' && c <= '9';
        if (parameter && (dropping_.kind == DroppedSequence::Ss3 || dropping_.parameters_only)) continue;
        if (dropping_.kind == DroppedSequence::Csi && c == '$' && dropping_.parameters_only) {
            dropping_ = {};  // rxvt's Shift final
            return i + 1;
        }
        if (dropping_.kind == DroppedSequence::Csi && c >= 0x20 && c <= 0x2F) {
            dropping_.parameters_only = false;
            continue;
        }
        dropping_ = {};
        return c >= 0x40 && c <= 0x7E ? i + 1 : i;
    }
    return length;
}

void KeyDecoder::feed(const uint8_t* bytes, size_t length, std::vector<uint16_t>* keys) {
    pending_.append(reinterpret_cast<const char*>(bytes), length);
    size_t start = 0;
    while (start < pending_.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(pending_.data()) + start;
        if (dropping_.kind != DroppedSequence::None) {  // 0 taken: it ended just before
            start += drop(p, pending_.size() - start);
            continue;
        }
        size_t taken = Decoding(p, pending_.size() - start, false, keys, &dropping_).one();
        if (taken == 0) break;
        start += taken;
    }
    pending_.erase(0, start);
}

void KeyDecoder::flush(std::vector<uint16_t>* keys) {
    dropping_ = {};
    size_t start = 0;
    while (start < pending_.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(pending_.data()) + start;
        start += Decoding(p, pending_.size() - start, true, keys).one();
    }
    pending_.clear();
}
