// Small helpers for the BIOS tests: register calls and machines of each kind.
#pragma once

#include <string>

#include "platform/bios/backend.h"
#include "platform/bios/pc.h"
#include "platform/bios/video.h"

// Only AX to DX are set; every other register and the flags start at zero from the
// value-initialised Registers. The handler's results are read from the returned copy.
inline Registers bios_call(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_interrupt(number, r);
    return r;
}

inline MachineConfig machine_of(Adapter adapter, uint8_t mode) {
    MachineConfig config;
    config.adapter = adapter;
    config.mode = mode;
    // Printer output from these machines goes to /dev/null unless a test sets another target in
    // the returned config.
    config.printer = "/dev/null";
    return config;
}

inline void reset_machine(Adapter adapter, uint8_t mode) {
    // The backend is emptied before the reset, so hooks a previous test installed are not called
    // while the machine is rebuilt.
    set_backend(Backend{});
    video_set_display_size(0, 0);
    machine_reset(machine_of(adapter, mode));
}

inline VideoView view_now() {
    VideoView view;
    video_view(&view);
    return view;
}

// The characters of one row of the displayed page, as bytes.
inline std::string row_text(int row) {
    VideoView view = view_now();
    std::string text;
    for (int col = 0; col < view.columns; ++col) {
        // Each cell keeps the character in its low byte, and the mask drops the rest. Row r starts
        // at cell r times columns; for example, row 2 of an 80-column view starts at cell 160. The
        // row must lie inside the view, because the index is not checked.
        text += static_cast<char>(view.cells[static_cast<size_t>(row * view.columns + col)] & 0xFF);
    }
    return text;
}

inline const char* adapter_name(Adapter adapter) {
    switch (adapter) {
        case Adapter::MDA: return "MDA";
        case Adapter::Hercules: return "Hercules";
        case Adapter::CGA: return "CGA";
        case Adapter::EGA: return "EGA";
        case Adapter::VGA: return "VGA";
    }
    // Reached only when the value matches none of the five enumerators.
    return "?";
}
