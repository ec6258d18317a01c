// LPT1's byte stream from outside (a program's output, or a capture given to
// lpt-render): any bytes for any printer type. The first byte picks the type
// and where in the stream the type changes to the next one; the pages laid
// out must keep their invariants (inside the form and the line), and their
// text must come out; the stream then goes once more as a second job.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/printer/interpreter.h"
#include "platform/printer/render.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_pages(const std::vector<PrintedPage>& pages) {
    for (const PrintedPage& page : pages) {
        for (const PrintedChar& c : page.chars) {
            check(c.line < LPT_FORM_LINES);
            check(c.x + lpt_char_width(c.style) <= LPT_LINE_UNITS);
            check(c.byte >= 0x20 && c.byte != 0x7F);
        }
    }
    lpt_text(pages);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    int model = data[0] % LPT_MODEL_COUNT;
    size_t switch_at = bytes.size() * (data[0] >> 4) / 16;
    LptInterpreter printer(static_cast<LptModel>(model));
    printer.put(bytes.substr(0, switch_at));
    printer.set_model(static_cast<LptModel>((model + 1) % LPT_MODEL_COUNT));
    printer.put(bytes.substr(switch_at));
    check_pages(printer.finish());
    check(!printer.has_pages());
    printer.put(bytes);
    check_pages(printer.finish());
    return 0;
}
