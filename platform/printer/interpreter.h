// The byte stream of a dot-matrix printer turned into laid-out pages, for
// each of the four printer types the catalogue manager drives.
//
// Each type knows exactly its nine control strings (below, as the program
// stores them); a string that ends in ESC W or ESC - takes the zero byte the
// program sends after every string as its parameter, and the zero after
// every other string is ignored, as NUL is by the printers:
//
//   type  name              double on/off   condensed on/off  emphasis on/off  underline on/off  reset
//   0     Epson Compatible  1B 57 01/1B 57  1B 0F / 1B 12     1B 47 / 1B 48    1B 2D 01/1B 2D    1B 40
//   1     Brother M-1409    1B 57 01/1B 57  0F / 12           1B 47 / 1B 48    1B 2D 01/1B 2D    1B 40
//   2     Tandy DMP200      1B 0E / 1B 0F   1B 14 / 1B 13     1B 1F / 1B 20    0F / 0E           1B 13
//   3     Toshiba P321/351  1B 21 / 1B 22   1B 5B / 1B 5D     1B 4B 02 / 1B 4D 1B 49 01 / 1B 4A  1B 1A 49
//
// Parameters: ESC W n and ESC - n switch on when bit 0 of n is set (01h or
// "1") and off otherwise; Toshiba's ESC K n takes any n, ESC I n follows bit
// 0 of n, and ESC SUB n resets only for n = "I". Reset puts every style off
// (the Tandy's reset string is its condensed-off string, so there it gives
// normal pitch only). Styles last across jobs, as in a printer that stays on.
//
// Paper movement: CR returns the carriage (the next characters strike over
// the line); LF moves to the next line and returns the carriage; FF moves to
// the top of the next form; BS moves back one character; HT moves to the
// next multiple of eight characters. A character that does not fit on the
// line takes a new line first (the printer's automatic line end). Past the
// last line of a form the paper goes on to the next form.
//
// Every other byte below 20h, 7Fh, and ESC with any byte its type does not
// know (both consumed) are ignored. Bytes 20h-FFh other than 7Fh print as
// code page 437.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/printer/page.h"

enum class LptModel : uint8_t { Epson, Brother, Tandy, Toshiba };
constexpr int LPT_MODEL_COUNT = 4;

class LptInterpreter {
  public:
    explicit LptInterpreter(LptModel model = LptModel::Epson) : model_(model) {}

    // The type whose control strings the next bytes are read in.
    void set_model(LptModel model) { model_ = model; }
    LptModel model() const { return model_; }

    void put(uint8_t byte);
    void put(std::string_view bytes) {
        for (char c : bytes) put(static_cast<uint8_t>(c));
    }

    // Whether the job so far would print a page.
    bool has_pages() const { return !pages_.empty() || !page_.chars.empty(); }
    // The job's pages (the current form too when something is printed on
    // it); the next job starts at the top of a new form. A form is a page
    // when something was printed on it or a form feed ejected it.
    std::vector<PrintedPage> finish();

  private:
    enum class State : uint8_t { Text, Escape, Parameter };

    void command(uint8_t action, uint8_t parameter);
    void print(uint8_t byte);
    void line_feed();
    void next_form(bool keep_blank);
    void carriage_return() { x_ = 0, column_ = 0; }

    LptModel model_;
    State state_ = State::Text;
    uint8_t pending_ = 0;  // the action waiting for its parameter
    uint8_t style_ = 0;
    int line_ = 0;
    int x_ = 0;
    int column_ = 0;
    PrintedPage page_;
    std::vector<PrintedPage> pages_;
};
