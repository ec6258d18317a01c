// Filling a new index from the data file: the keys are gathered in file
// order, sorted by (key, record offset) under the index order, and loaded
// into the tree a leaf at a time (bt_load_sorted), instead of one insertion
// per record. The index reads back exactly as one insertion per record in
// file order would leave it: pairs are unique, so their order is fixed.
//
// Memory: the keys gathered are held up to index_build_memory bytes (each
// key with its length in 2 bytes, and 16 bytes per key for its first bytes,
// place and offset). A fill that needs
// more sorts each such batch and writes it as a run to the sort file beside
// the data file, then merges the runs, reading each through a buffer of
// RUN_BUFFER bytes (at least twice the longest record of a run):
//
// Sort file NAME.SRT, made and removed by one fill (a crash can leave it; the
// next fill truncates it, db_destroy removes it): runs one after the other,
// each a sequence of records in pair order, all integers little-endian:
//
//   offset  width   field
//   0       2       key length n
//   2       4       value (record offset)
//   6       n       key bytes
#include <algorithm>
#include <cstring>
#include <new>
#include <queue>

#include "engine/db_internal.h"
#include "platform/dos/dos.h"

long index_build_memory = 4L * 1024 * 1024;

namespace {

constexpr int RUN_BUFFER = 16384;
constexpr int RUN_RECORD_HEADER = 6;

int fail(int code) {
    db_error = code;
    return -1;
}

struct Entry {
    uint64_t prefix;  // the key's bytes 1 to 8 as the order compares them (folded_prefix)
    uint32_t key;     // place in the key bytes: the length (2 bytes, low first), then the key
    int32_t value;
};

// Every key of a fill starts with its index's number; the prefix holds the
// bytes after it.
constexpr int PREFIX_END = 9;

// Bytes 1 to 8 of a key, letters folded, high byte first and padded with
// zeros: keys of one fill whose prefixes differ compare as their prefixes
// do under bt_compare_default (a key that ends within them is the lower),
// and two that end within them and tie on them differ at most in length,
// so most comparisons of a sort end on integers.
uint64_t folded_prefix(const uint8_t* key, int length) {
    uint64_t prefix = 0;
    for (int i = 1; i < PREFIX_END; ++i) {
        uint8_t c = i < length ? key[i] : 0;
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + ('a' - 'A'));
        prefix = prefix << 8 | c;
    }
    return prefix;
}

bool pair_less(const uint8_t* a, int a_length, int32_t a_value, const uint8_t* b, int b_length,
               int32_t b_value) {
    int c = bt_compare_default(a, a_length, b, b_length);
    return c != 0 ? c < 0 : a_value < b_value;
}

// One run read back from the sort file.
class RunReader {
  public:
    RunReader(int16_t file, int32_t from, int32_t to, size_t size) : file_(file), at_(from), end_(to) {
        buffer_.resize(size);
    }
    // 1 with the record under key()/length()/value(), 0 at the run's end, -1.
    int advance() {
        used_ += current_;
        current_ = 0;
        if (filled_ - used_ < RUN_RECORD_HEADER || filled_ - used_ < RUN_RECORD_HEADER + peek_length()) {
            if (refill() != 1) return -1;
            if (filled_ == used_) return 0;
            if (filled_ - used_ < RUN_RECORD_HEADER || filled_ - used_ < RUN_RECORD_HEADER + peek_length())
                return -1;  // a record cut short: the file was changed under us
        }
        current_ = RUN_RECORD_HEADER + peek_length();
        return 1;
    }
    const uint8_t* key() const { return buffer_.data() + used_ + RUN_RECORD_HEADER; }
    int length() const { return current_ - RUN_RECORD_HEADER; }
    int32_t value() const {
        const uint8_t* p = buffer_.data() + used_ + 2;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }

  private:
    int peek_length() const {
        if (filled_ - used_ < 2) return 0;
        return buffer_[used_] | buffer_[used_ + 1] << 8;
    }
    int refill() {
        std::memmove(buffer_.data(), buffer_.data() + used_, filled_ - used_);
        filled_ -= used_;
        used_ = 0;
        int want =
            static_cast<int>(std::min<int64_t>(static_cast<int64_t>(buffer_.size()) - filled_, end_ - at_));
        if (want <= 0) return 1;
        uint16_t done = 0;
        if (dos_seek(file_, at_, DOS_SEEK_SET, nullptr) != DOSERR_NONE ||
            dos_read(file_, buffer_.data() + filled_, static_cast<uint16_t>(want), &done) != DOSERR_NONE ||
            done != want)
            return -1;
        at_ += want;
        filled_ += want;
        return 1;
    }

    int16_t file_;
    int32_t at_, end_;
    std::vector<uint8_t> buffer_;
    int filled_ = 0, used_ = 0, current_ = 0;
};

// The keys of one index fill, sorted: in memory, or in runs merged from the
// sort file.
class SortedKeys : public BTreePairSource {
  public:
    explicit SortedKeys(const std::string& sort_path) : sort_path_(sort_path) {}
    ~SortedKeys() override {
        if (file_ != -1) {
            dos_close(file_);
            dos_delete(sort_path_.c_str());
        }
    }

    // 1, or -1 with code 5 or 7.
    int add(const uint8_t* key, int length, int32_t value) {
        long held = static_cast<long>(keys_.size() + entries_.size() * sizeof(Entry));
        if (!entries_.empty() && held + 2 + length + static_cast<long>(sizeof(Entry)) > index_build_memory &&
            spill() != 1)
            return -1;
        try {
            entries_.push_back(Entry{folded_prefix(key, length), static_cast<uint32_t>(keys_.size()), value});
            keys_.push_back(static_cast<uint8_t>(length));
            keys_.push_back(static_cast<uint8_t>(length >> 8));
            keys_.insert(keys_.end(), key, key + length);
        } catch (const std::bad_alloc&) {
            return fail(DBE_NO_MEMORY);
        }
        longest_ = std::max(longest_, length);
        return 1;
    }

    // Ready to hand out the pairs: 1, or -1 with code 5 or 7.
    int finish() {
        if (runs_.empty()) {
            sort();
            return 1;
        }
        if (!entries_.empty() && spill() != 1) return -1;
        size_t size = std::max<size_t>(RUN_BUFFER, 2 * static_cast<size_t>(RUN_RECORD_HEADER + longest_));
        try {
            for (size_t i = 0; i < runs_.size(); ++i) {
                int32_t to = i + 1 < runs_.size() ? runs_[i + 1] : file_end_;
                readers_.emplace_back(file_, runs_[i], to, size);
            }
        } catch (const std::bad_alloc&) {
            return fail(DBE_NO_MEMORY);
        }
        for (size_t i = 0; i < readers_.size(); ++i) {
            int r = readers_[i].advance();
            if (r < 0) return fail(DBE_IO);
            if (r == 1) heap_.push(i);
        }
        return 1;
    }

    int next(const uint8_t** key, int* length, int32_t* value) override {
        if (readers_.empty()) {
            if (at_ >= entries_.size()) return 0;
            const Entry& e = entries_[at_++];
            *key = key_of(e);
            *length = length_of(e);
            *value = e.value;
            return 1;
        }
        if (handed_ >= 0) {
            int r = readers_[handed_].advance();
            if (r < 0) return fail(DBE_IO);
            if (r == 1) heap_.push(static_cast<size_t>(handed_));
            handed_ = -1;
        }
        if (heap_.empty()) return 0;
        size_t i = heap_.top();
        heap_.pop();
        handed_ = static_cast<int>(i);
        *key = readers_[i].key();
        *length = readers_[i].length();
        *value = readers_[i].value();
        return 1;
    }

  private:
    struct ReaderAfter {
        const std::vector<RunReader>* readers;
        bool operator()(size_t a, size_t b) const {
            const RunReader& x = (*readers)[a];
            const RunReader& y = (*readers)[b];
            return pair_less(y.key(), y.length(), y.value(), x.key(), x.length(), x.value());
        }
    };

    const uint8_t* key_of(const Entry& e) const { return keys_.data() + e.key + 2; }
    int length_of(const Entry& e) const { return keys_[e.key] | keys_[e.key + 1] << 8; }

    void sort() {
        std::sort(entries_.begin(), entries_.end(), [&](const Entry& x, const Entry& y) {
            if (x.prefix != y.prefix) return x.prefix < y.prefix;
            int x_length = length_of(x), y_length = length_of(y);
            if (x_length <= PREFIX_END && y_length <= PREFIX_END)
                return x_length != y_length ? x_length < y_length : x.value < y.value;
            return pair_less(key_of(x), x_length, x.value, key_of(y), y_length, y.value);
        });
        at_ = 0;
    }

    // Writes the keys held, sorted, as a run of the sort file.
    int spill() {
        try {
            sort();
        } catch (const std::bad_alloc&) {
            return fail(DBE_NO_MEMORY);
        }
        if (file_ == -1) {
            if (dos_create(sort_path_.c_str(), 0, &file_) != DOSERR_NONE) {
                file_ = -1;
                return fail(DBE_IO);
            }
            file_end_ = 0;
        }
        runs_.push_back(file_end_);
        std::vector<uint8_t> out;
        auto write_out = [&]() {
            uint16_t done = 0;
            bool written = out.empty() || (dos_write(file_, out.data(), static_cast<uint16_t>(out.size()),
                                                     &done) == DOSERR_NONE &&
                                           done == out.size());
            file_end_ += static_cast<int32_t>(out.size());
            out.clear();
            return written;
        };
        if (dos_seek(file_, file_end_, DOS_SEEK_SET, nullptr) != DOSERR_NONE) return fail(DBE_IO);
        for (const Entry& e : entries_) {
            int length = length_of(e);
            if (out.size() + RUN_RECORD_HEADER + length > 32768 && !write_out()) return fail(DBE_IO);
            uint8_t head[RUN_RECORD_HEADER];
            head[0] = static_cast<uint8_t>(length);
            head[1] = static_cast<uint8_t>(length >> 8);
            auto u = static_cast<uint32_t>(e.value);
            for (int b = 0; b < 4; ++b) head[2 + b] = static_cast<uint8_t>(u >> (8 * b));
            out.insert(out.end(), head, head + RUN_RECORD_HEADER);
            out.insert(out.end(), key_of(e), key_of(e) + length);
        }
        if (!write_out()) return fail(DBE_IO);
        entries_.clear();
        keys_.clear();
        return 1;
    }

    std::string sort_path_;
    std::vector<Entry> entries_;
    std::vector<uint8_t> keys_;
    size_t at_ = 0;
    int longest_ = 0;
    int16_t file_ = -1;
    int32_t file_end_ = 0;
    std::vector<int32_t> runs_;  // where each run starts
    std::vector<RunReader> readers_;
    std::priority_queue<size_t, std::vector<size_t>, ReaderAfter> heap_{ReaderAfter{&readers_}};
    int handed_ = -1;  // the reader whose record was handed out last
};

// Whether the index holds no key (a number freed by a drop holds none).
int index_is_empty(Index* ix) {
    uint8_t key = static_cast<uint8_t>(ix->number);
    int32_t value = 0;
    int r = bt_search(ix->cursor, &key, 1, &value);
    if (r == BT_END) return 1;
    if (r == -1) return fail(DBE_INTERNAL);
    uint8_t first = 0;
    if (bt_key(ix->cursor, &first, 1) != 1) return fail(DBE_INTERNAL);
    return first == ix->number ? 0 : 1;
}

}  // namespace

int fill_index(Database* db, Index* ix) {
    int result = 1;
    long count = 0;
    SortedKeys sorted(with_extension(db->data_path, ".SRT"));
    int32_t offset = 0;
    int r = first_record_offset(db, &offset);
    RecordScratch record;
    while (r == 1) {
        bool loaded = load_record(db, offset, &record) == 1;
        if (!loaded || build_key(ix, record.fields.data()) != 1) {
            result = -1;
        } else if (sorted.add(key_buffer.data(), key_length, offset) != 1) {
            return -1;
        }
        report_progress(++count);
        r = next_record_offset(db, offset, &offset);
    }
    for (Index* each = db->indexes; each; each = each->link) {
        if (each->cursor) continue;
        each->state = DB_END;
        each->current_offset = 0;
    }
    if (r == -1) return -1;
    if (sorted.finish() != 1) return -1;
    int empty = index_is_empty(ix);
    if (empty < 0) return -1;
    if (empty) {
        if (bt_load_sorted(ix->cursor, sorted) != 1)
            result = fail(db_error == DBE_NONE ? DBE_INTERNAL : db_error);
        return result;
    }
    // Keys left in the tree: one insertion per pair, in order.
    const uint8_t* key = nullptr;
    int length = 0;
    int32_t value = 0;
    int n;
    while ((n = sorted.next(&key, &length, &value)) == 1)
        if (bt_insert(ix->cursor, key, length, value, 1) != 1) result = fail(DBE_INTERNAL);
    return n < 0 ? -1 : result;
}
