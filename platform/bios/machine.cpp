// Power-on of the emulated PC and its configuration from the environment.
//
// The BIOS data area after machine_reset (segment 0040h; the video fields
// are set by the adapter's mode set, see video.cpp):
//   0008h  LPT1 at port 378h, no LPT2/LPT3
//   0010h  equipment: two diskette drives, one printer, bits 4-5 from the
//          initial video mode
//   0013h  640 KB of memory
//   0017h  shift state 0 (insert off)
//   006Ch  ticks since midnight from the clock; 0070h midnight flag 0
//   0087h  EGA information (bit 3 set when no EGA or VGA is active), and on
//          an EGA or VGA the switches (0088h) and the save pointer (00A8h)
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/bios/bios_internal.h"
#include "platform/bios/shutdown.h"

namespace {

MachineConfig current;

std::string host_working_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

bool environment_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

MachineConfig machine_config_from_environment() {
    MachineConfig config;
    const char* display = std::getenv("KESTLE_DISPLAY");
    std::string choice = display ? display : "";
    const char* known[] = {"mono", "mda", "hercules", "cga", "ega", "vga", "colour", "color"};
    if (std::find(std::begin(known), std::end(known), choice) == std::end(known)) choice.clear();
    if (choice == "mono" || choice == "mda" || (choice.empty() && environment_set("NO_COLOR"))) {
        config.adapter = Adapter::MDA;
        config.mode = 7;
    } else if (choice == "hercules") {
        config.adapter = Adapter::Hercules;
        config.mode = 7;
    } else if (choice == "cga") {
        config.adapter = Adapter::CGA;
    } else if (choice == "ega") {
        config.adapter = Adapter::EGA;
    }
    if (const char* printer = std::getenv("KESTLE_PRINTER")) config.printer = printer;
    if (const char* idle = std::getenv("KESTLE_PRINTER_IDLE"); idle && *idle) {
        char* end = nullptr;
        double seconds = std::strtod(idle, &end);
        if (*end == '\0' && seconds >= 0 && seconds <= 86400)
            config.printer_idle_ms = static_cast<int>(seconds * 1000);
    }
    return config;
}

void machine_reset(const MachineConfig& config) {
    current = config;
    memory_clear();
    bda_write16(BDA_PRINTER_PORTS, 0x378);
    bda_write16(BDA_EQUIPMENT, 0x4041);
    bda_write16(BDA_MEMORY_SIZE, 640);
    vectors_reset();
    clear_port_writes();
    keyboard_reset();
    pc_shutdown_reset();
    timer_reset();
    printer_reset(config.printer, host_working_directory(), config.printer_idle_ms);
    video_reset(config);
}

const MachineConfig& machine_config() {
    return current;
}
