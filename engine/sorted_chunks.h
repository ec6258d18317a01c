// An ordered set of small values kept in sorted chunks of at most CHUNK
// values each (a one-level B-tree in memory): about the values' own size per
// value, where a node-based set spends 40 bytes and more on each. For the
// engine's copies of on-disk orders that must stay small. Changing it may
// throw std::bad_alloc.
//
// Invariants: every chunk is sorted and non-empty, holds at most CHUNK
// values and has room for CHUNK + 1 (so that it never reallocates); each
// chunk's values all lie below the next chunk's first value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

template <class T, class Less = std::less<T>>
class SortedChunks {
  public:
    static constexpr size_t CHUNK = 64;

    // A value's place: its chunk and its index there.
    struct Place {
        size_t chunk;
        size_t index;
    };

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Every chunk has room for CHUNK + 1 values from its start.
    size_t bytes() const {
        return chunks_.capacity() * sizeof(std::vector<T>) + chunks_.size() * (CHUNK + 1) * sizeof(T);
    }

    // The first value not below `value`, or null.
    const T* lower_bound(const T& value) const {
        Place at = place_of(value);
        return at.chunk < chunks_.size() ? &chunks_[at.chunk][at.index] : nullptr;
    }
    // The last value below `value`, or null.
    const T* before(const T& value) const {
        Place at = place_of(value);
        if (at.index > 0) return &chunks_[at.chunk][at.index - 1];
        if (at.chunk == 0) return nullptr;
        return &chunks_[at.chunk - 1].back();
    }
    const T* find(const T& value) const {
        const T* at = lower_bound(value);
        return at && !less_(value, *at) ? at : nullptr;
    }
    const T* last() const { return chunks_.empty() ? nullptr : &chunks_.back().back(); }

    // Adds a value: false when an equal one is there already.
    bool insert(const T& value) {
        if (chunks_.empty()) {
            chunks_.push_back(new_chunk());
            chunks_.back().push_back(value);
            ++size_;
            return true;
        }
        Place at = place_of(value);
        if (at.chunk < chunks_.size() && !less_(value, chunks_[at.chunk][at.index])) return false;
        // Past every value: at the end of the last chunk. At a chunk's front:
        // the end of the chunk before, when there is one, keeps chunks apart.
        if (at.chunk == chunks_.size()) {
            at = Place{chunks_.size() - 1, chunks_.back().size()};
        } else if (at.index == 0 && at.chunk > 0) {
            at = Place{at.chunk - 1, chunks_[at.chunk - 1].size()};
        }
        std::vector<T>& chunk = chunks_[at.chunk];
        chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(at.index), value);
        if (chunk.size() > CHUNK) {
            std::vector<T> upper = new_chunk();
            upper.assign(chunk.begin() + CHUNK / 2, chunk.end());
            chunk.resize(CHUNK / 2);
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at.chunk) + 1, std::move(upper));
        }
        ++size_;
        return true;
    }

    // Removes a value: false when none equal to it is there.
    bool erase(const T& value) {
        Place at = place_of(value);
        if (at.chunk == chunks_.size() || less_(value, chunks_[at.chunk][at.index])) return false;
        std::vector<T>& chunk = chunks_[at.chunk];
        chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(at.index));
        --size_;
        if (chunk.empty()) {
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(at.chunk));
        } else if (chunk.size() < CHUNK / 4 && at.chunk + 1 < chunks_.size() &&
                   chunk.size() + chunks_[at.chunk + 1].size() <= CHUNK) {
            // A chunk grown small takes in the next one, so that removals
            // leave no trail of near-empty chunks.
            std::vector<T>& next = chunks_[at.chunk + 1];
            chunk.insert(chunk.end(), next.begin(), next.end());
            chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(at.chunk) + 1);
        }
        return true;
    }

    // Calls f(value) for every value in order.
    template <class F>
    void for_each(F f) const {
        for (const std::vector<T>& chunk : chunks_) {
            for (const T& value : chunk) f(value);
        }
    }

    void clear() {
        chunks_.clear();
        size_ = 0;
    }

  private:
    static std::vector<T> new_chunk() {
        std::vector<T> chunk;
        chunk.reserve(CHUNK + 1);
        return chunk;
    }

    // The place of the first value not below `value`; {chunks, 0} past all.
    Place place_of(const T& value) const {
        // The first chunk whose last value is not below `value`.
        auto chunk = std::partition_point(chunks_.begin(), chunks_.end(),
                                          [&](const std::vector<T>& c) { return less_(c.back(), value); });
        if (chunk == chunks_.end()) return Place{chunks_.size(), 0};
        auto at = std::lower_bound(chunk->begin(), chunk->end(), value, less_);
        return Place{static_cast<size_t>(chunk - chunks_.begin()), static_cast<size_t>(at - chunk->begin())};
    }

    std::vector<std::vector<T>> chunks_;
    size_t size_ = 0;
    Less less_;
};
