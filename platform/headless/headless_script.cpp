// The key script notation (described in headless.h).
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <map>

#include "platform/bios/cp437.h"
#include "platform/bios/keyboard.h"
#include "platform/headless/headless.h"

namespace {

// Only lowercase a-f count as hex digits; parse_token lowercases the token before it checks a hex
// key, so "{0x1C0D}" still parses.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f');
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Built once, on the first call, by the lambda below. Lookups use lowercase names, and each value
// is a 16-bit key word; the function-key loops put a scan constant in the high byte and leave the
// low byte 0.
const std::map<std::string, uint16_t>& named_keys() {
    static const std::map<std::string, uint16_t> keys = [] {
        std::map<std::string, uint16_t> k = {
            {"enter", 0x1C0D},      {"esc", 0x011B},       {"tab", 0x0F09},        {"backspace", 0x0E08},
            {"space", 0x3920},      {"ins", 0x5200},       {"insert", 0x5200},     {"del", 0x5300},
            {"delete", 0x5300},     {"home", 0x4700},      {"end", 0x4F00},        {"pgup", 0x4900},
            {"pgdn", 0x5100},       {"up", 0x4800},        {"down", 0x5000},       {"left", 0x4B00},
            {"right", 0x4D00},      {"shift-tab", 0x0F00}, {"ctrl-enter", 0x1C0A}, {"ctrl-left", 0x7300},
            {"ctrl-right", 0x7400}, {"ctrl-end", 0x7500},  {"ctrl-pgdn", 0x7600},  {"ctrl-home", 0x7700},
            {"ctrl-pgup", 0x8400},
        };
        // Each F1-F10 family runs up from its base scan value, so "f3" is (SCAN_F1 + 2) << 8.
        for (int f = 1; f <= 10; ++f) {
            std::string n = std::to_string(f);
            k["f" + n] = static_cast<uint16_t>((SCAN_F1 + f - 1) << 8);
            k["shift-f" + n] = static_cast<uint16_t>((SCAN_SHIFT_F1 + f - 1) << 8);
            k["ctrl-f" + n] = static_cast<uint16_t>((SCAN_CTRL_F1 + f - 1) << 8);
            k["alt-f" + n] = static_cast<uint16_t>((SCAN_ALT_F1 + f - 1) << 8);
        }
        // F11 and F12 step by 2 for each prefix: for p = 2 ("ctrl-"), f11 is (0x85 + 4) << 8 =
        // 0x8900 and f12 is 0x8A00.
        const char* prefixes[] = {"", "shift-", "ctrl-", "alt-"};
        for (int p = 0; p < 4; ++p) {
            k[std::string(prefixes[p]) + "f11"] = static_cast<uint16_t>((0x85 + 2 * p) << 8);
            k[std::string(prefixes[p]) + "f12"] = static_cast<uint16_t>((0x86 + 2 * p) << 8);
        }
        // A ctrl letter keeps the high byte of the alt word and puts 1-26 in the low byte, so
        // ctrl-c has low byte 3.
        for (char c = 'a'; c <= 'z'; ++c) {
            k[std::string("alt-") + c] = keyboard_word_for_alt(c);
            k[std::string("ctrl-") + c] =
                static_cast<uint16_t>((keyboard_word_for_alt(c) & 0xFF00) | (c - 'a' + 1));
        }
        for (char c = '0'; c <= '9'; ++c) k[std::string("alt-") + c] = keyboard_word_for_alt(c);
        // These run after the F-key loop, so the "ctrl-f4" entry made there is overwritten; moving
        // them above the loop would undo that.
        k["ctrl-f4"] = MACHINE_KEY_NEXT_DISKETTE;
        k["ctrl-shift-f4"] = MACHINE_KEY_PREVIOUS_DISKETTE;
        return k;
    }();
    return keys;
}

// One token between braces; false when it names nothing.
bool parse_token(const std::string& token, std::vector<HeadlessScriptItem>* items, bool* ahead) {
    // Lowercasing makes names match whatever their case; it is also the only reason is_hex_digit
    // can ignore A-F.
    std::string name = lower(token);
    int repeat = 1;
    // A "*N" suffix (1-4 digits, at most 9999) repeats the item, as in "{Enter*3}". A '*' in first
    // place is not a suffix, so that name simply fails the lookup. "*0" adds nothing and still
    // succeeds, except for Pause and Ahead.
    if (size_t star = name.find('*'); star != std::string::npos && star > 0) {
        std::string count = name.substr(star + 1);
        if (count.empty() || count.size() > 4 || !std::all_of(count.begin(), count.end(), is_digit))
            return false;
        repeat = std::atoi(count.c_str());
        name.resize(star);
    }
    // At most 5 digits and 60000, so the value fits the 16-bit word field; a pause takes no
    // repeat.
    if (name.compare(0, 6, "pause:") == 0) {
        std::string ms = name.substr(6);
        if (ms.empty() || ms.size() > 5 || !std::all_of(ms.begin(), ms.end(), is_digit)) return false;
        long milliseconds = std::atol(ms.c_str());
        if (milliseconds > 60000 || repeat != 1) return false;
        items->push_back({HeadlessScriptItem::Pause, static_cast<uint16_t>(milliseconds), false});
        return true;
    }
    if (name == "snap") {
        for (int i = 0; i < repeat; ++i) items->push_back({HeadlessScriptItem::Snap, 0, false});
        return true;
    }
    // The flag marks the next key or signal item, and that item clears it; headless_parse_script
    // rejects a flag still set at the end.
    if (name == "ahead") {
        *ahead = true;
        return repeat == 1;
    }
    static const std::map<std::string, int> signals = {
        {"sighup", SIGHUP}, {"sigterm", SIGTERM}, {"sigquit", SIGQUIT}};
    // The signal number goes in the word field, and only the first of the repeated copies carries
    // the ahead flag.
    if (auto found = signals.find(name); found != signals.end()) {
        for (int i = 0; i < repeat; ++i) {
            items->push_back({HeadlessScriptItem::Signal, static_cast<uint16_t>(found->second), *ahead});
            *ahead = false;
        }
        return true;
    }
    uint16_t word;
    // "0x" and 1-4 hex digits give any word directly, e.g. "{0x011b}" gives 0x011B; longer
    // literals fall through to the name lookup and fail.
    if (name.size() > 2 && name.size() <= 6 && name.compare(0, 2, "0x") == 0 &&
        std::all_of(name.begin() + 2, name.end(), is_hex_digit)) {
        word = static_cast<uint16_t>(std::strtoul(name.c_str() + 2, nullptr, 16));
    } else {
        auto found = named_keys().find(name);
        if (found == named_keys().end()) return false;
        word = found->second;
    }
    for (int i = 0; i < repeat; ++i) {
        items->push_back({HeadlessScriptItem::Key, word, *ahead});
        *ahead = false;
    }
    return true;
}

}  // namespace

// Returns 0 and appends to items, or -1 with a message in error (when non-null). Items are parsed
// into a local vector first, so a failed parse leaves items as it was.
int headless_parse_script(const std::string& script, std::vector<HeadlessScriptItem>* items,
                          std::string* error) {
    std::vector<HeadlessScriptItem> parsed;
    bool ahead = false;
    auto add_character = [&](uint8_t character) {
        parsed.push_back({HeadlessScriptItem::Key, keyboard_word_for_char(character), ahead});
        ahead = false;
    };
    for (size_t i = 0; i < script.size();) {
        if (script[i] != '{') {
            size_t length = 1;
            auto lead = static_cast<uint8_t>(script[i]);
            // A lead byte of 0xC0-0xDF takes 2 bytes, 0xE0-0xEF 3 and 0xF0 or more 4, so "é" (C3
            // A9) converts as one unit. The conversion may yield several bytes or none, and each
            // byte becomes one key.
            if (lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            std::string bytes = cp437_from_utf8(script.substr(i, length));
            for (char c : bytes) add_character(static_cast<uint8_t>(c));
            i += length;
            continue;
        }
        // "{{" is a literal '{'. A lone '}' outside braces goes down the plain-character path.
        if (i + 1 < script.size() && script[i + 1] == '{') {
            add_character('{');
            i += 2;
            continue;
        }
        // A token runs to the next '}', so it can never contain one; "{}" gives an empty token,
        // which fails the lookup.
        size_t close = script.find('}', i);
        if (close == std::string::npos) {
            if (error) *error = "unclosed brace at offset " + std::to_string(i) + " in \"" + script + "\"";
            return -1;
        }
        std::string token = script.substr(i + 1, close - i - 1);
        if (!parse_token(token, &parsed, &ahead)) {
            if (error) *error = "unknown key {" + token + "} in \"" + script + "\"";
            return -1;
        }
        i = close + 1;
    }
    if (ahead) {
        if (error) *error = "{Ahead} without a key after it in \"" + script + "\"";
        return -1;
    }
    items->insert(items->end(), parsed.begin(), parsed.end());
    return 0;
}
