// Timer-tick hooks and the on-screen clock.
//
// Up to three callbacks run on every timer tick (INT 1Ch, 18.2 a second),
// slot 0 first, then the routine that held the vector before. The clock is
// one such callback: it writes the time of day as HH:MM:SS into eight cells
// of a window's buffer and redraws that row when the window is shown.
//
// Invariants:
//  (1) The kit's routine is installed on INT 1Ch exactly while at least one
//      slot is taken; the vector it replaced is put back when the last slot
//      is emptied.
//  (2) Callbacks run on the timer's thread. A slot is filled and emptied under
//      the hook lock, which the tick routine holds while it calls the slots:
//      once tick_hook_remove returns, its callback is not running and will
//      not run again.
//  (3) The clock touches its window only when it gets the kit lock at once
//      (display.h); when the program is drawing, that tick is skipped and the
//      next one writes the time. Its busy flag keeps it from running twice.
#pragma once

#include <cstdint>

#include "platform/bios/pc.h"
#include "screen/window.h"

struct ClockRecord {
    Window* window;          // shows the field
    uint16_t* field_cell;    // the window's buffer cell at the field
    FarPointer screen_cell;  // the matching screen cell at registration
    int16_t slot;            // 0-2
    int16_t field_row;       // the field's row in the window
    int16_t field_attr;      // fg + 16 x bg
    int16_t reserved[4];
    uint32_t start_ticks;  // BIOS tick count at registration
};

using TickCallback = void (*)();

// The clock record the application registers the clock with; clock_tick
// reads it.
extern ClockRecord* clock_record;

// Puts callback in the first free slot; with `record` given, allocates a
// clock record for the field at col,row of the window and stores it there.
// The slot (0-2), or -1 when no slot is free or no memory is left.
int tick_hook_add(Window* window, ClockRecord** record, int col, int row, int fg, int bg,
                  TickCallback callback);
// Empties the record's slot and frees the record (null: nothing).
void tick_hook_remove(ClockRecord* record);
// The clock callback.
void clock_tick();
// The time of day for a BIOS tick count, "HH:MM:SS" into a 9-byte buffer.
void clock_format(uint32_t ticks, char text[9]);
