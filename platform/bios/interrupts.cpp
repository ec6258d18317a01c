// Software interrupts: the BIOS services, the services of higher layers and
// the vectors that programs hook.
#include <atomic>

#include "platform/bios/bios_internal.h"

namespace {

// The empty routine put in unset vectors, so get_vector never hands back a null routine.
void no_routine() {}

std::atomic<InterruptRoutine> vectors[256];
std::atomic<InterruptService> services[256];

}  // namespace

// A slot still zero (static atomics before vectors_reset runs) also reads as no_routine.
InterruptRoutine get_vector(uint8_t number) {
    InterruptRoutine routine = vectors[number].load(std::memory_order_acquire);
    return routine ? routine : no_routine;
}

// Setting null restores the empty routine rather than storing null.
void set_vector(uint8_t number, InterruptRoutine routine) {
    vectors[number].store(routine ? routine : no_routine, std::memory_order_release);
}

void vectors_reset() {
    for (auto& vector : vectors) vector.store(no_routine, std::memory_order_release);
}

void set_interrupt_service(uint8_t number, InterruptService service) {
    services[number].store(service, std::memory_order_release);
}

// A service installed for a number overrides the built-in handler; for example, one set for 10h
// replaces video_interrupt. A null service slot falls through to the switch.
void pc_interrupt(uint8_t number, Registers& registers) {
    if (InterruptService service = services[number].load(std::memory_order_acquire)) {
        service(registers);
        return;
    }
    switch (number) {
        case 0x10:
            video_interrupt(registers);
            return;
        case 0x11:
            // 11h and 12h answer from BIOS data area words that machine_reset writes (4041h, 640).
            registers.ax = bda_read16(BDA_EQUIPMENT);
            return;
        case 0x12:
            registers.ax = bda_read16(BDA_MEMORY_SIZE);
            return;
        case 0x16:
            keyboard_interrupt(registers);
            return;
        case 0x17:
            printer_interrupt(registers);
            return;
        case 0x1A:
            time_interrupt(registers);
            return;
        default:
            // Numbers without a built-in run the hooked vector, which receives no registers.
            get_vector(number)();
    }
}
