// Index files from outside: the input is written as an index file on a
// temporary drive, opened, checked, walked both ways, searched and changed.
// Nothing may crash, hang or touch memory outside its bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/btree.h"
#include "platform/dos/dos.h"
#include "platform/headless/temp_dir.h"

namespace {

const char* const kName = "T:\\FUZZ.IDX";

// Writes the input to the mapped drive in pieces of at most 32768 bytes, as each write takes a
// 16-bit count; 40000 bytes go as 32768 then 7232. Any failed or short write makes the result
// false, and the handle is closed either way.
bool write_file(const uint8_t* data, size_t size) {
    int16_t handle = -1;
    if (dos_create(kName, 0, &handle) != 0) return false;
    bool ok = true;
    while (size > 0 && ok) {
        uint16_t chunk = static_cast<uint16_t>(size > 32768 ? 32768 : size), done = 0;
        ok = dos_write(handle, data, chunk, &done) == 0 && done == chunk;
        data += chunk;
        size -= chunk;
    }
    dos_close(handle);
    return ok;
}

// Checks the tree, walks up to 300 steps forward reading each key into a 64-byte buffer and up to
// 300 back, then searches and changes it with keys cut from the input, and checks it again.
void exercise(BTreeCursor* c, const uint8_t* data, size_t size) {
    std::string report;
    bt_check(c, &report);
    int32_t value = 0;
    for (int steps = 0; steps < 300 && bt_next(c, &value) == 1; ++steps) {
        uint8_t key[64];
        bt_key(c, key, sizeof key);
        int length = 0;
        bt_key_length(c, &length);
    }
    for (int steps = 0; steps < 300 && bt_prev(c, &value) == 1; ++steps) {
    }
    bt_last(c, &value);
    bt_mark(c);
    // Keys taken from the input itself, so that searches meet its own keys.
    for (size_t at = 0; at + 8 <= size && at < 8 * 64; at += 64) {
        const uint8_t* key = data + at;
        // The key's first byte sets a length from 1 to 24, cut at the input's end: with 80 bytes,
        // at 64 and a first byte of 20 give 21, cut to 16.
        int length = 1 + data[at] % 24;
        if (at + length > size) length = static_cast<int>(size - at);
        bt_search(c, key, length, &value);
        bt_search_pair(c, key, length, static_cast<int32_t>(at), &value);
        // The last argument is true only for the key at offset 0.
        bt_insert(c, key, length, static_cast<int32_t>(at), at % 128 == 0);
        bt_next(c, &value);
        bt_goto_mark(c, &value);
        bt_replace(c, key, length, static_cast<int32_t>(at), key, length, static_cast<int32_t>(at + 1), 1);
        bt_delete(c, key, length, static_cast<int32_t>(at + 1));
        bt_delete(c, key, length, 0);
    }
    bt_check(c, &report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process; when the directory or the drive mapping fails, every input returns at
    // once.
    static bool booted = [] {
        static const TempDir dir("kestle-fuzz");
        if (dir.path().empty()) return false;
        dos_boot();
        return dos_map_drive('T', dir.path().c_str()) == 0;
    }();
    // Inputs over 65536 bytes are skipped.
    if (!booted || size > 1 << 16) return 0;
    if (!write_file(data, size)) return 0;
    // The engine is set up for each input and shut down at the end, so no state carries over
    // between inputs.
    if (bt_init(512, 6) != 1) return 0;
    BTreeCursor* c = bt_open(kName, nullptr);
    if (c) {
        // A second cursor on the same file with bytewise comparison, so both orders meet the same
        // bytes.
        BTreeCursor* bytewise = bt_open(kName, bt_compare_bytes);
        exercise(c, data, size);
        if (bytewise) exercise(bytewise, data, size);
        bt_close(c);
        if (bytewise) bt_close(bytewise);
    }
    bt_shutdown();
    return 0;
}
