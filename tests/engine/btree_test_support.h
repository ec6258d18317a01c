// A fresh emulated drive T: on a temporary host directory, and the B-tree
// layer initialised with a pool, for engine tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/btree.h"
#include "platform/dos/dos.h"
#include "platform/headless/temp_dir.h"

class BTreeDrive {
  public:
    explicit BTreeDrive(int buffers = 22, int block_size = 512) {
        dos_boot();
        dos_map_drive('T', dir_.path().c_str());
        initialised_ = bt_init(block_size, buffers) == 1;
    }
    ~BTreeDrive() {
        if (bt_initialised()) bt_shutdown();
    }
    bool initialised() const { return initialised_; }
    const TempDir& dir() const { return dir_; }
    // The DOS name of a file on the drive: "T:\NAME".
    static std::string dos(const std::string& name) { return "T:\\" + name; }
    // The host path of a file on the drive.
    static std::string host(const std::string& name) {
        char path[4096] = "";
        dos_host_path(dos(name).c_str(), path, sizeof path);
        return path;
    }
    // The bytes of a file on the drive ("" when missing).
    static std::string read(const std::string& name) {
        std::ifstream in(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Overwrites bytes of a file on the drive in place.
    static void patch(const std::string& name, long offset, const std::string& bytes) {
        std::fstream io(host(name), std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(offset);
        io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    TempDir dir_;
    bool initialised_ = false;
};

inline const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
inline int length(const std::string& s) {
    return static_cast<int>(s.size());
}
