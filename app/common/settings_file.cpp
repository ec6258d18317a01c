#include "app/common/settings_file.h"

#include <string>

#include "platform/dos/dos.h"

namespace {

// The file's bytes one at a time, through a small buffer.
class ByteReader {
  public:
    explicit ByteReader(int16_t handle) : handle_(handle) {}
    // The next byte, or -1 at the end of the file or on a read error.
    int get() {
        if (at_ == size_) {
            uint16_t done = 0;
            if (dos_read(handle_, buffer_, sizeof buffer_, &done) != 0 || done == 0) return -1;
            size_ = done;
            at_ = 0;
        }
        return buffer_[at_++];
    }

  private:
    int16_t handle_;
    uint8_t buffer_[128];
    uint16_t size_ = 0, at_ = 0;
};

// The white space of the library's formatted input.
bool is_space(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int skip_space(ByteReader& in, int c) {
    while (c >= 0 && is_space(c)) c = in.get();
    return c;
}

}  // namespace

Settings read_settings(int16_t handle) {
    Settings settings;
    ByteReader in(handle);
    int c = skip_space(in, in.get());
    if (c < 0) return settings;

    std::string word;
    bool usable = true;
    for (; c >= 0 && !is_space(c); c = in.get()) {
        if (c < 0x20 || c == 0x7F || word.size() == DATA_PATH_SIZE - 1) {
            usable = false;
        } else {
            word += static_cast<char>(c);
        }
    }
    if (usable) {
        while (word.size() > 1 && word.back() == '\\') word.pop_back();
        word.copy(settings.path, word.size());
        settings.path[word.size()] = '\0';
        settings.path_read = true;
    }

    c = skip_space(in, c);
    if (c >= '0' && c <= '9') {
        settings.type = c - '0';
        settings.type_read = true;
    }
    return settings;
}
