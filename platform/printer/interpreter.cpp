/*
 * Reads the printer's byte stream one byte at a time in three states: Text, Escape after ESC, and
 * Parameter after an escape whose action takes one more byte. Each model's commands are two tables
 * of Action values, one for control bytes alone and one for the byte after ESC, where 0 (NONE)
 * means ignore. Printable bytes go to print, which records them on page_ at the current line,
 * column and x. line_feed and next_form move the paper, and finish hands the pages over and
 * readies the next job.
 */
#include "platform/printer/interpreter.h"

#include <array>
#include <utility>

namespace {

constexpr uint8_t ESC = 0x1B, CR = 0x0D, LF = 0x0A, FF = 0x0C, BS = 0x08, HT = 0x09, DEL = 0x7F;

// What a control string does.
enum Action : uint8_t {
    // NONE must stay 0: the tables start zeroed, so every byte not set is ignored.
    NONE,
    DOUBLE_ON,
    DOUBLE_OFF,
    DOUBLE_BY_PARAMETER,  // bit 0 of the parameter
    CONDENSED_ON,
    CONDENSED_OFF,
    EMPHASIS_ON,
    EMPHASIS_OFF,
    EMPHASIS_ON_WITH_PARAMETER,  // any parameter
    UNDERLINE_ON,
    UNDERLINE_OFF,
    UNDERLINE_BY_PARAMETER,  // bit 0 of the parameter
    RESET,
    RESET_IF_I,  // the parameter must be "I"
};

// These four make the byte after the escape their parameter.
constexpr bool takes_parameter(uint8_t action) {
    return action == DOUBLE_BY_PARAMETER || action == EMPHASIS_ON_WITH_PARAMETER ||
           action == UNDERLINE_BY_PARAMETER || action == RESET_IF_I;
}

// A type's commands: the action of a byte alone, and of ESC and a byte.
struct CommandSet {
    // Indexed by the byte itself; bytes 20h and up never look here.
    std::array<uint8_t, 32> plain{};  // control bytes 00h-1Fh
    std::array<uint8_t, 256> escape{};
};

// Condensed is SI/DC2 after ESC, or alone when plain_condensed, the only difference between the
// two Epson-style types.
constexpr CommandSet epson_like(bool plain_condensed) {
    CommandSet set;
    set.escape['W'] = DOUBLE_BY_PARAMETER;
    if (plain_condensed) {
        set.plain[0x0F] = CONDENSED_ON;
        set.plain[0x12] = CONDENSED_OFF;
    } else {
        set.escape[0x0F] = CONDENSED_ON;
        set.escape[0x12] = CONDENSED_OFF;
    }
    set.escape['G'] = EMPHASIS_ON;
    set.escape['H'] = EMPHASIS_OFF;
    set.escape['-'] = UNDERLINE_BY_PARAMETER;
    set.escape['@'] = RESET;
    return set;
}

constexpr CommandSet tandy() {
    CommandSet set;
    set.escape[0x0E] = DOUBLE_ON;
    set.escape[0x0F] = DOUBLE_OFF;
    set.escape[0x14] = CONDENSED_ON;
    set.escape[0x13] = CONDENSED_OFF;  // also the reset string
    set.escape[0x1F] = EMPHASIS_ON;
    set.escape[0x20] = EMPHASIS_OFF;
    set.plain[0x0F] = UNDERLINE_ON;
    set.plain[0x0E] = UNDERLINE_OFF;
    return set;
}

constexpr CommandSet toshiba() {
    CommandSet set;
    set.escape['!'] = DOUBLE_ON;
    set.escape['"'] = DOUBLE_OFF;
    set.escape['['] = CONDENSED_ON;
    set.escape[']'] = CONDENSED_OFF;
    set.escape['K'] = EMPHASIS_ON_WITH_PARAMETER;
    set.escape['M'] = EMPHASIS_OFF;
    set.escape['I'] = UNDERLINE_BY_PARAMETER;
    set.escape['J'] = UNDERLINE_OFF;
    // ESC SUB; its parameter decides whether it resets.
    set.escape[0x1A] = RESET_IF_I;
    return set;
}

// The order must match LptModel's, since put indexes this array by the model's value.
constexpr std::array<CommandSet, LPT_MODEL_COUNT> kCommands = {epson_like(false), epson_like(true), tandy(),
                                                               toshiba()};

}  // namespace

void LptInterpreter::put(uint8_t byte) {
    const CommandSet& commands = kCommands[static_cast<size_t>(model_)];
    switch (state_) {
        case State::Escape: {
            uint8_t action = commands.escape[byte];
            // Back to Text before acting, so ESC and an unknown byte are consumed together.
            state_ = State::Text;
            if (takes_parameter(action)) {
                pending_ = action;
                state_ = State::Parameter;
            } else {
                command(action, 0);
            }
            return;
        }
        case State::Parameter:
            // Any byte is the parameter, ESC or a printable one included.
            state_ = State::Text;
            command(pending_, byte);
            return;
        case State::Text:
            break;
    }
    // DEL is the one byte of 20h and up that does not print; it falls to the default case and is
    // dropped.
    if (byte >= 0x20 && byte != DEL) {
        print(byte);
        return;
    }
    switch (byte) {
        case ESC:
            state_ = State::Escape;
            return;
        case CR:
            carriage_return();
            return;
        case LF:
            line_feed();
            return;
        case FF:
            next_form(true);
            return;
        case BS: {
            if (column_ == 0) return;
            --column_;
            // x steps back by the current style's width, clamped at 0: after one double-width
            // character (x 24), BS in normal pitch leaves x at 12.
            x_ = x_ > lpt_char_width(style_) ? x_ - lpt_char_width(style_) : 0;
            return;
        }
        case HT: {
            // The next multiple of eight columns: from column 5, to is 8 and x moves three widths,
            // 36 units at normal pitch.
            int to = (column_ / 8 + 1) * 8;
            int x = x_ + (to - column_) * lpt_char_width(style_);
            // A tab that would reach the line end is ignored, column and x unchanged.
            if (x >= LPT_LINE_UNITS) return;
            x_ = x;
            column_ = to;
            return;
        }
        default:
            // NUL and every other unlisted control byte map to NONE.
            if (byte < 0x20) command(commands.plain[byte], 0);
            return;
    }
}

void LptInterpreter::command(uint8_t action, uint8_t parameter) {
    // Sets or clears one flag, leaving the others as they are.
    auto set = [this](uint8_t flag, bool on) { style_ = on ? (style_ | flag) : (style_ & ~flag); };
    switch (action) {
        case DOUBLE_ON:
        case DOUBLE_OFF:
            set(LPT_DOUBLE, action == DOUBLE_ON);
            return;
        case DOUBLE_BY_PARAMETER:
            set(LPT_DOUBLE, parameter & 1);
            return;
        case CONDENSED_ON:
        case CONDENSED_OFF:
            set(LPT_CONDENSED, action == CONDENSED_ON);
            return;
        case EMPHASIS_ON:
        case EMPHASIS_OFF:
        case EMPHASIS_ON_WITH_PARAMETER:
            set(LPT_EMPHASIS, action != EMPHASIS_OFF);
            return;
        case UNDERLINE_ON:
        case UNDERLINE_OFF:
            set(LPT_UNDERLINE, action == UNDERLINE_ON);
            return;
        case UNDERLINE_BY_PARAMETER:
            set(LPT_UNDERLINE, parameter & 1);
            return;
        case RESET_IF_I:
            if (parameter == 'I') style_ = 0;
            return;
        case RESET:
            style_ = 0;
            return;
        default:
            return;
    }
}

void LptInterpreter::print(uint8_t byte) {
    int width = lpt_char_width(style_);
    // A character that would pass 960 units wraps first: at x 948 a normal one (12) fits exactly,
    // at x 950 it wraps. The wrap can start a new form.
    if (x_ + width > LPT_LINE_UNITS) line_feed();
    page_.chars.push_back({byte, style_, static_cast<uint16_t>(line_), static_cast<uint16_t>(column_),
                           static_cast<uint16_t>(x_)});
    x_ += width;
    ++column_;
}

void LptInterpreter::line_feed() {
    carriage_return();
    if (++line_ == LPT_FORM_LINES) next_form(false);
}

void LptInterpreter::next_form(bool keep_blank) {
    // keep_blank comes from a form feed, which ejects even an empty form as a page; the style is
    // kept.
    if (keep_blank || !page_.chars.empty()) pages_.push_back(std::move(page_));
    page_ = PrintedPage{};
    line_ = 0;
    carriage_return();
}

std::vector<PrintedPage> LptInterpreter::finish() {
    // An empty current form is dropped, but blank pages already ejected by form feeds stay.
    if (!page_.chars.empty()) pages_.push_back(std::move(page_));
    page_ = PrintedPage{};
    line_ = 0;
    carriage_return();
    // A job that ends mid-escape does not swallow the next job's first byte; style and model carry
    // over.
    state_ = State::Text;
    return std::exchange(pages_, {});
}
