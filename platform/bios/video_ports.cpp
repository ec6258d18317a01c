// I/O ports: the display adapter's CRTC, mode-control and status ports, and
// the record of every port write for tests.
//
// Ports answered (others read FFh and ignore writes):
//   3B4h/3B5h or 3D4h/3D5h  CRTC index and data, on the one CRTC fitted
//   3B8h or 3D8h            mode control (MDA, Hercules, CGA): bit 3 video
//                           enable, bit 5 blink; write only
//   3D9h                    colour select (CGA); write only
//   3BAh or 3DAh            status: bit 0 and bit 3 toggle as the beam moves;
//                           on a Hercules bit 7 (vertical sync) toggles too,
//                           on an MDA bit 7 stays put
// The beam is modelled by the number of status reads, so a program that
// waits for a retrace always sees one within a few reads.
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/bios/bios_internal.h"
#include "platform/bios/video_state.h"

namespace {

constexpr size_t kMaxRecordedWrites = 1 << 16;

std::mutex writes_mutex;
std::vector<PortWrite> writes;
std::atomic<uint32_t> status_reads{0};

uint8_t status_value(const VideoState& video) {
    uint32_t n = status_reads.fetch_add(1, std::memory_order_relaxed);
    uint8_t horizontal = n & 1;
    uint8_t vertical = (n >> 3) & 1;
    switch (video.adapter) {
        case Adapter::MDA:
            return static_cast<uint8_t>(0xF0 | horizontal | vertical << 3);
        case Adapter::Hercules:
            return static_cast<uint8_t>(horizontal | vertical << 3 | (vertical ^ 1) << 7);
        case Adapter::CGA:
        case Adapter::EGA:
        case Adapter::VGA:
            return static_cast<uint8_t>(horizontal | vertical << 3);
    }
    return 0xFF;
}

bool has_mode_control(const VideoState& video) { return !ega_class(video.adapter); }

}  // namespace

uint8_t video_port_in(uint16_t port) {
    VideoState& video = video_state();
    std::lock_guard lock(video.mutex);
    if (port == video.crtc_port) return video.crtc_index;
    if (port == video.crtc_port + 1) return video.crtc[video.crtc_index & 0x1F];
    if (port == video.crtc_port + 6) return status_value(video);
    return 0xFF;
}

void video_port_out(uint16_t port, uint8_t value) {
    VideoState& video = video_state();
    bool changed = false;
    {
        std::lock_guard lock(video.mutex);
        if (port == video.crtc_port) {
            video.crtc_index = value & 0x1F;
        } else if (port == video.crtc_port + 1) {
            video.crtc[video.crtc_index] = value;
            changed = video.crtc_index >= 10 && video.crtc_index <= 15;
        } else if (port == video.crtc_port + 4 && has_mode_control(video)) {
            video.mode_control = value;
            changed = true;
        } else if (port == 0x3D9 && video.adapter == Adapter::CGA) {
            video.colour_select = value;
        }
    }
    if (changed) notify_video_changed();
}

uint8_t port_in(uint16_t port) { return video_port_in(port); }

void port_out(uint16_t port, uint8_t value) {
    {
        std::lock_guard lock(writes_mutex);
        if (writes.size() < kMaxRecordedWrites) writes.push_back({port, value});
    }
    video_port_out(port, value);
}

std::vector<PortWrite> port_writes() {
    std::lock_guard lock(writes_mutex);
    return writes;
}

void clear_port_writes() {
    std::lock_guard lock(writes_mutex);
    writes.clear();
}
