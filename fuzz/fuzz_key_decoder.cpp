// Bytes from the terminal: the key decoder takes any bytes without a crash,
// and the keys it makes do not depend on how the bytes were split between
// reads. The first byte of the input chooses the split points.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t splits = data[0];
    ++data;
    --size;

    KeyDecoder whole;
    std::vector<uint16_t> at_once;
    whole.feed(data, size, &at_once);
    whole.flush(&at_once);

    KeyDecoder pieces;
    std::vector<uint16_t> in_pieces;
    size_t at = 0;
    for (int piece = 0; at < size; ++piece) {
        size_t length = 1 + ((splits >> (piece % 8)) & 3u);  // 1 to 4 bytes a read
        if (length > size - at) length = size - at;
        pieces.feed(data + at, length, &in_pieces);
        at += length;
    }
    pieces.flush(&in_pieces);

    if (whole.pending() || pieces.pending() || at_once != in_pieces) std::abort();
    return 0;
}
