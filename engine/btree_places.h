// The places an open B-tree file remembers for pairs that stand out of value
// order in their run of equal keys: for each such pair, a value whose descent
// leads to where the pair stands (engine/btree_values.cpp says which value
// and how a place is used). A place is a hint only; losing one costs time,
// never a result.
//
// A place is kept by the pair's value and its key's first byte (which names
// the record layer's index). The pairs of one record in its indexes mostly
// share their place, so one entry of a table keyed by value holds it for
// every first byte below 64 that uses it (a mask of bytes); a byte whose
// place differs from its entry's, or a byte of 64 and above, has an entry of
// its own among the exceptions. At most PLACE_LIMIT entries in all
// (EXCEPTION_LIMIT of them exceptions): about 16 MB for the table at its
// largest and 4 MB for the exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/flat_table.h"

namespace btree {

class PlaceTable {
  public:
    static constexpr size_t PLACE_LIMIT = 3 << 18;
    static constexpr size_t EXCEPTION_LIMIT = 1 << 17;

    // The place of the pair (first byte, value): true with *place, or false.
    bool find(uint8_t byte, int32_t value, int32_t* place) const;
    // Remembers (or changes) a place; a new one is dropped once the table is
    // full or memory runs out.
    void remember(uint8_t byte, int32_t value, int32_t place);
    // Forgets the place of a pair that left the tree.
    void forget(uint8_t byte, int32_t value);
    bool full() const { return count_ + exceptions_.size() >= PLACE_LIMIT; }
    bool empty() const { return count_ == 0 && exceptions_.size() == 0; }
    // Entries held, shared ones counted once.
    size_t size() const { return count_ + exceptions_.size(); }

  private:
    struct Slot {
        int32_t value = 0;
        int32_t place = 0;
        uint64_t bytes = 0;  // the first bytes that use this place; 0: the slot is free
    };
    static uint64_t exception_key(uint8_t byte, int32_t value) {
        return (static_cast<uint64_t>(byte) << 32) | static_cast<uint32_t>(value);
    }
    size_t home(int32_t value) const;
    // The slot holding `value`, or the free slot where it would go.
    size_t probe(int32_t value) const;
    bool grow();
    void erase_slot(size_t at);
    void set_exception(uint8_t byte, int32_t value, int32_t place);

    std::vector<Slot> slots_;  // open addressing, linear probing; size a power of two
    size_t count_ = 0;
    FlatTable exceptions_;  // by exception_key
};

}  // namespace btree
