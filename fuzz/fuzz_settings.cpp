// kestl.ini from outside: any bytes as the configuration file. Reading it
// must never crash or read past a buffer, and whatever it gives must be a
// usable setting: a data path of at most 65 printable characters without
// blanks and without a trailing backslash, and a one-digit printer type.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/common/settings_file.h"
#include "platform/dos/dos.h"
#include "platform/headless/temp_dir.h"

namespace {

std::string setup_drive() {
    static const TempDir dir("kestle-fuzz");
    const std::string& root = dir.path();
    dos_boot();
    dos_map_drive('T', root.c_str());
    return root;
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = setup_drive();
    {
        std::ofstream out(root + "/kestl.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    int16_t handle = 0;
    if (dos_open("T:\\kestl.ini", DOS_OPEN_READ, &handle) != 0) return 0;
    Settings settings = read_settings(handle);
    dos_close(handle);

    if (settings.path_read) {
        size_t length = strnlen(settings.path, sizeof settings.path);
        check(length > 0 && length < sizeof settings.path);
        for (size_t i = 0; i < length; ++i) {
            auto c = static_cast<unsigned char>(settings.path[i]);
            check(c > 0x20 && c != 0x7F);
        }
        check(length == 1 || settings.path[length - 1] != '\\');
    } else {
        check(settings.path[0] == '\0');
    }
    check(!settings.type_read || (settings.type >= 0 && settings.type <= 9));
    return 0;
}
