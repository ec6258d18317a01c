/*
 * Turns failures into messages. An engine failure shows the text for db_error in a window that is
 * made for that report and destroyed after a key. A DOS disk or printer failure shows its text in
 * the status box and waits for A, R or I, which is then returned to DOS. Fatal paths remove the
 * clock, put the display back, write the message to the console and exit.
 */
#include "app/common/errors.h"

#include <cstdlib>
#include <string>

#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

// By engine error code; codes from 23 on share the last.
const char* const ENGINE_MESSAGES[] = {
    "Unknown Error.. ",
    "Not a valid database handle ..",
    "Not a valid index handle ..",
    "Cannot destroy a database in use ..",
    "No current record to process..",
    "OUT OF MEMORY..",
    "Operation not allowed for this index ..",
    "I/O error ..Disk may be full",
    "Use of UNKNOWN index name or File is Empty ..",
    "Internal program error/ OUT OF DISK SPACE",
    "File not found ..",
    "Key is too long for buffer size ..",
    "Corrupted index file ..",
    "Too many indexes for one database ..",
    "NO marked record ..",
    "Cannot rename database ..",
    "Cannot make filename ..",
    "New index name duplicates existing ..",
    "Name is not name of field ..",
    "Can't copy database to itself ..",
    "Blocksize too big for buffer pool ..",
    "Index file already exists ..",
    "Already initialized ..",
    "Unknown internal error ..",
};
// 23 here, the index of "Unknown internal error ..", which every code from 23 up is shown as.
constexpr int LAST_ENGINE_MESSAGE = sizeof ENGINE_MESSAGES / sizeof ENGINE_MESSAGES[0] - 1;

// By DOS critical-error code, 0 to 12.
const char* const CRITICAL_MESSAGES[] = {
    "Write protect error... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Unknown unit... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Drive not ready... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Unknown command... │<A>bort│<R>etry│<I>gnore│",
    "Data error (Bad CRC)... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "Bad request structure length... │<A>bort│<R>etry│<I>gnore│",
    "Seek error... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "Unknown media type... Disk formatted?, │<A>bort│<R>etry│<I>gnore│",
    "Sector not found... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Printer out of paper... Please correct, │<A>bort│<R>etry│<I>gnore│",
    "Write fault... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "Read fault... Check disk, │<A>bort│<R>etry│<I>gnore│",
    "General failure... Please correct,│<A>bort│<R>etry│<I>gnore│",
};
// 13, so codes 0 to 12 have a message.
constexpr int CRITICAL_MESSAGE_COUNT = sizeof CRITICAL_MESSAGES / sizeof CRITICAL_MESSAGES[0];

// Null until a report makes it; each report makes one and error_window_close destroys it.
Window* error_window = nullptr;
ColourRecord error_colours;
BorderRecord error_border;
ShadowRecord error_shadow;

}  // namespace

const char* engine_error_message(int code) {
    // Negative codes and codes above 23 fall back to the last entry: for code 40 the text is
    // "Unknown internal error ..".
    if (code < 0 || code > LAST_ENGINE_MESSAGE) code = LAST_ENGINE_MESSAGE;
    return ENGINE_MESSAGES[code];
}

void report_engine_error() {
    beep();
    beep();
    // When the report cannot get a window of its own, the program ends with the memory message.
    if (win_create(&error_window, 50, 4) < 1) fatal_out_of_memory();
    win_shadow(error_window, &error_shadow, 3, clr_black, 219);
    win_border(error_window, &error_border, 's', 'd', clr_black, clr_white);
    win_fill(error_window, &error_colours, clr_black, clr_white, ' ');
    win_put_text(error_window, -1, 0, clr_black, clr_white, cp437("┤ ERROR ERROR ├"));
    win_put_text(error_window, -1, 2, clr_black, clr_white, cp437("┤ Press any key ├"));
    win_show(error_window, 10, 4, 1);
    // Row 1 lies between the title in the border at row 0 and the key prompt at row 2.
    win_put_text(error_window, -1, 1, clr_black, clr_white, engine_error_message(db_error));
    // Waits for a key and then destroys the window, so the caller resumes only after the user has
    // seen the message.
    error_window_close();
}

void error_window_close() {
    get_key();
    win_hide(error_window);
    win_destroy(&error_window);
}

void install_critical_error_trap() {
    dos_set_critical_handler(critical_error_trap);
}

int critical_error_trap(unsigned /*device_info*/, int error_code) {
    // The flag is cleared for the prompt and put back by each of the three answers before it
    // returns.
    int16_t bios_output = use_bios_output;
    use_bios_output = 0;
    // A code outside 0 to 12 shows no text, but a key is still awaited.
    if (error_code >= 0 && error_code < CRITICAL_MESSAGE_COUNT)
        show_status_message(cp437(CRITICAL_MESSAGES[error_code]));
    for (;;) {
        // Only the low byte, the key's character, is tested, in either case.
        switch (kbd_bios_call(0) & 0xFF) {
            case 'A':
            case 'a':
                // The program ends at its next safe point, the catalogue closed
                // first (app/frame/kestle_main.cpp says "Abnormal termination ...").
                use_bios_output = bios_output;
                return DOS_CRITICAL_ABORT;
            case 'R':
            case 'r': {
                // Retry clears rows 22 to 24, where the message stood, by drawing black on black,
                // and leaves the bottom box hidden.
                win_hide(bottom_box);
                static const std::string blanks(80, ' ');
                for (int row = 22; row <= 24; ++row)
                    screen_put_text(0, row, clr_black, clr_black, blanks.c_str());
                use_bios_output = bios_output;
                return DOS_CRITICAL_RETRY;
            }
            case 'I':
            case 'i':
                use_bios_output = bios_output;
                return DOS_CRITICAL_IGNORE;
            default:
                break;  // only A, R and I answer
        }
    }
}

void fatal_out_of_memory() {
    end_program("\n\nNot enough memory\n", -1);
}

void end_program(const char* message, int status) {
    // The clock goes before the display is put back, and the message is written only after that.
    remove_clock();
    display_restore();
    dos_console_write(message);
    std::exit(status);
}
