/*
 * Drives LPT1 through the BIOS INT 17h service one byte at a time. Each byte waits for the exact
 * ready status and is then sent. An error status after the send leads back to the wait. Newline
 * and form feed keep page_line and page_number, which the report code reads for page breaks and
 * headings.
 */
#include "app/print/printer_control.h"

#include "app/common/printer.h"
#include "platform/bios/pc.h"
#include "platform/bios/printer.h"
#include "screen/keys.h"

namespace {

constexpr uint8_t CR = 0x0D, LF = 0x0A, FF = 0x0C;

// INT 17h on printer 0 (LPT1): the status in AH.
uint8_t printer_service(uint8_t function, uint8_t byte = 0) {
    Registers r{};
    r.ah = function;
    r.al = byte;
    r.dx = 0;
    pc_interrupt(0x17, r);
    return r.ah;
}

bool failed(uint8_t status) {
    return (status & PRINTER_ERROR_MASK) != 0;
}

}  // namespace

int wait_printer_ready() {
    for (;;) {
        uint8_t status = printer_service(0x02);
        if (status == PRINTER_READY_STATUS) return 0;
        // A busy status with no error bit, such as 10h, simply polls again; Enter at the not-ready
        // dialog polls again too.
        if (failed(status) && printer_not_ready_prompt() == -1) return -1;
    }
}

int print_char(int c) {
    if (wait_printer_ready() == -1) return -1;
    if (failed(printer_service(0x00, static_cast<uint8_t>(c))) && wait_printer_ready() == -1) return -1;
    return 0;
}

int print_string(const char* s) {
    do {
        if (print_char(static_cast<unsigned char>(*s)) == -1) return -1;
    } while (*s++);
    return 0;
}

int print_repeat(int count, int c) {
    for (int i = 0; i < count; ++i)
        if (print_char(c) == -1) return -1;
    return count;
}

int print_newline() {
    if (wait_printer_ready() == -1 || print_char(CR) == -1) return -1;
    print_char(LF);
    if (++page_line == PAGE_LINES) form_feed();
    return 0;
}

int form_feed() {
    if (print_char(FF) == -1) return -1;
    page_line = 1;
    ++page_number;
    return 0;
}

int print_line_out() {
    int result = print_string(print_line) == -1 ? -1 : print_newline();
    print_line[0] = '\0';
    return result;
}

void end_print_job() {
    printer_end_job();
}

int check_print_abort() {
    if (!kbd_key_waiting()) return 0;
    if ((kbd_bios_call(0) & 0x1F) != KEY_ESC) return 0;
    print_string("-Aborted by user-");
    form_feed();
    return -1;
}
