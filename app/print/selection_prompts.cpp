/*
 * Reads one selection value for a report or label run. Each public function fills a Prompt with
 * its status text, width and character class, and passes it to run_prompt. run_prompt shows the
 * criteria window, edits a line in the caller's buffer, redraws the typed value over a dotted
 * field, and then brings back the bottom box. Date prompts repeat until the value is blank or at
 * least 8 characters long, or Esc is pressed.
 */
#include "app/print/selection_prompts.h"

#include <string>

#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int FIELD_COL = 39;  // screen column of the first character typed
constexpr int FIELD_ROW = 13;

struct Prompt {
    const char* text;  // in the status box
    int width;
    int char_class;
    bool date;  // a label date: blank or 8 characters
};

// The buffer is emptied at the start of each try, so a rejected date is never carried into the
// next attempt.
int run_prompt(char* buffer, const Prompt& p) {
    win_show(criteria_window, -1, 11, 1);
    win_hide(bottom_box);
    int result;
    for (;;) {
        buffer[0] = '\0';
        show_status_message(p.text);
        std::string bracket = "[" + std::string(static_cast<size_t>(p.width), '_') + "]";
        screen_put_text(FIELD_COL - 1, FIELD_ROW, clr_white, clr_blue, bracket.c_str());
        result = edit_line(FIELD_COL + 1, FIELD_ROW + 1, p.width, buffer, p.char_class);
        // The date check looks only at length: "1/2/87" (6 characters) is refused, while
        // "01/02/87" passes. Esc always ends the loop, whatever was typed.
        if (!p.date || result == EDIT_ESC || buffer[0] == '\0' || std::string(buffer).size() >= 8) break;
        beep();
        show_status_message("Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key");
        get_key();
    }
    std::string filler = " " + std::string(static_cast<size_t>(p.width), '.') + " ";
    draw_prompt(FIELD_ROW + 1, FIELD_COL, filler.c_str(), buffer);
    win_hide(criteria_window);
    show_status_message(" ");
    win_show(bottom_box, 0, 22, 1);
    // Only EDIT_ESC maps to -1; any other result of edit_line counts as accepted.
    return result == EDIT_ESC ? -1 : 0;
}

}  // namespace

int prompt_number(char* buffer, const char* text) {
    return run_prompt(buffer, {text, 3, EDIT_DIGITS, false});
}

int prompt_disk_number(char* buffer) {
    return run_prompt(buffer, {"Enter starting disk number ... BLANK selects ALL", 3, EDIT_DIGITS, false});
}

int prompt_filename(char* buffer) {
    return run_prompt(buffer, {"Enter Filename to search for ... BLANK selects ALL", 12, EDIT_ANY, false});
}

int prompt_category(char* buffer) {
    return run_prompt(buffer, {"Enter 'CATEGORY' ... BLANK selects ALL", 15, EDIT_ANY, false});
}

int prompt_subject(char* buffer) {
    return run_prompt(buffer, {"Enter 'SUBJECT' ... BLANK selects ALL", 15, EDIT_ANY, false});
}

int prompt_title(char* buffer) {
    return run_prompt(buffer, {"Enter 'TITLE' ...  BLANK selects ALL", 30, EDIT_ANY, false});
}

int prompt_label_date(char* buffer) {
    return run_prompt(
        buffer, {"Enter 'DATE' of labels to print ie., <MO/DA/YR> ... BLANK selects ALL", 8, EDIT_ANY, true});
}
