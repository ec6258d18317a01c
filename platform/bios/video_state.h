// The display adapter's registers and the BIOS video state that is not in
// the BIOS data area, shared by the INT 10h services (video.cpp) and the
// I/O ports (video_ports.cpp).
//
// Invariants:
//   (1) `mutex` guards every field; video memory and the BIOS data area are
//       not guarded (they are atomic, see memory.cpp).
//   (2) Exactly one CRTC exists: at 3B4h/3B5h when the display is
//       monochrome (MDA, Hercules, an EGA or VGA in mode 7), else at
//       3D4h/3D5h. Its status port is the CRTC port + 6 and its mode-control
//       port (MDA, Hercules and CGA only) the CRTC port + 4.
//   (3) What the display shows is read from the hardware side: the CRTC
//       start address (registers 12-13) gives the displayed page, registers
//       14-15 the cursor cell, registers 10-11 the cursor lines; blink and
//       video enable come from the mode-control register on MDA, Hercules
//       and CGA, from the attribute controller (`attribute_blink`,
//       `palette`) and `screen_off` on EGA and VGA. The BIOS services keep
//       these registers in step with the BIOS data area.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/bios/pc.h"

struct VideoState {
    std::mutex mutex;
    Adapter adapter = Adapter::VGA;
    bool mono_display = false;
    int rows = 25;         // text rows of the current mode
    int char_height = 16;  // scan lines per character row
    uint16_t crtc_port = 0x3D4;
    uint8_t crtc_index = 0;
    uint8_t crtc[32] = {};
    uint8_t mode_control = 0;   // 3x8h
    uint8_t colour_select = 0;  // 3D9h
    uint8_t palette[16] = {};   // EGA/VGA attribute controller palette registers
    uint8_t overscan = 0;
    bool attribute_blink = true;
    bool screen_off = false;        // VGA: INT 10h AH=12h BL=36h
    bool cursor_emulation = true;   // VGA: INT 10h AH=12h BL=34h
    int display_columns = 0;        // 0: any geometry fits
    int display_rows = 0;
};

VideoState& video_state();

inline bool ega_class(Adapter adapter) { return adapter == Adapter::EGA || adapter == Adapter::VGA; }
