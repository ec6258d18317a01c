// A printer on LPT1 whose status the test chooses: it takes over INT 17h,
// answers each call (a byte sent or a status read) with the next status of
// its list, 90h once the list is used up, and keeps every byte sent.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/bios/pc.h"

class FakePrinter {
  public:
    FakePrinter() {
        current = this;
        set_interrupt_service(0x17, answer);
    }
    ~FakePrinter() {
        set_interrupt_service(0x17, nullptr);
        current = nullptr;
    }
    FakePrinter(const FakePrinter&) = delete;
    FakePrinter& operator=(const FakePrinter&) = delete;

    // Ready for the first `count` bytes of `all` (a job's whole output), then
    // off (I/O error) for a while: every byte takes a status read and the
    // send, every line end one more read before its CR.
    void go_off_after(const std::string& all, size_t count) {
        size_t reads = 2 * count;
        for (size_t at = all.find("\r\n"); at < count; at = all.find("\r\n", at + 1)) ++reads;
        statuses.assign(reads, 0x90);
        statuses.insert(statuses.end(), 8, 0x08);
    }

    std::deque<uint8_t> statuses;  // answers still to give
    std::string bytes;             // sent so far
    int calls = 0;

  private:
    static void answer(Registers& r) {
        if (r.dx != 0) return;
        FakePrinter& p = *current;
        ++p.calls;
        if (r.ah == 0x00) p.bytes += static_cast<char>(r.al);
        uint8_t status = 0x90;
        if (!p.statuses.empty()) {
            status = p.statuses.front();
            p.statuses.pop_front();
        }
        r.ah = status;
    }
    static inline FakePrinter* current = nullptr;
};
