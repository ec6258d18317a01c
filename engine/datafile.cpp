// The data file (".DB"): the field names, then the records and the holes
// between them. All integers are little-endian; offsets are bytes from the
// start of the file.
//
// Header
//
//   offset  width  field
//   0       2      N, names length: signed 16-bit, bytes of the names at 4, NULs included
//   2       2      F, field count: signed 16-bit
//   4       N      the F field names, each NUL-terminated, in field order, case kept
//
//   Example, fields "a" and "bc": 05 00 02 00 61 00 62 63 00 (9 bytes; the
//   first slot is at 9). There is no signature, version or checksum.
//
// Slots, from 4 + N to the end of the file
//
//   offset  width  field
//   P       2      L, length word: signed 16-bit
//   P + 2   |L|    body
//
//   L > 0: a record. The body is the F fields in field order, each its text
//          and one NUL; bytes after the F-th NUL are slack and are ignored.
//          Example, fields "x" and "": 03 00 78 00 00.
//   L < 0: a hole of |L| body bytes, free for reuse.
//   The next slot starts at P + |L| + 2.
//
// A record is known everywhere (index keys' values, "Physical Index", the
// registry) by P, the offset of its length word.
//
// Free-space registry: entries of the database's index file that name the
// holes (engine/free_space.cpp).
//
// Invariants:
//  (1) 1 <= F, F <= N and N + 4 <= 32767; the names text holds F NULs.
//  (2) From 4 + N to the end of the file the slots follow without gaps;
//      L = 0 never occurs and no body exceeds 32767 bytes.
//  (3) A record's body holds its F fields; its slack is at most 2 bytes
//      while an index file is attached (a database without one keeps a
//      shrunk record's whole slot as slack, since it cannot register holes).
//  (4) While an index file is attached, every hole made since that file was
//      created is registered by exactly one size and one position entry,
//      and every entry names a hole whose length word is -size.
//  (5) Two holes are never neighbours, unless together (with the length
//      word between them) they would exceed 32767 bytes.
//  (6) A record's offset changes only when an update makes it longer than
//      its slot. The file never shrinks; a copy writes a compact one.
//
// Reading: record reads go through a window of the file kept in the
// Database handle, so that a length word and the body behind it, and the
// next records of a walk in file order, take one read of the file: up to
// DATA_WINDOW bytes, and twice as many as the last time, up to
// DATA_WINDOW_AHEAD, while the reads go on where the window ends (a scan in
// file order, or a run of neighbouring records in an index); such a window
// starts DATA_WINDOW_BEHIND bytes before the read that moved it. Every write
// through the handle updates the bytes of the window it covers (a failed
// write empties the window) and the file's end, once learned (a failed write
// forgets it); the file is changed only through the handle while the
// database is open.
//
// Damage: the walk in file order ("Physical Index", so every index build and
// every copy in file order) reads each slot before it steps over it. A slot
// is damaged when its length word is 0, when it runs past the end of the
// file, or when a record's body lacks its F fields. A record with more than
// 2 bytes of slack goes on where its fields end when a slot starts there
// beyond doubt (its length word grew by damage); a hole must be followed by
// a slot beyond doubt or the end. Damage goes on to the next offset where a
// slot starts beyond doubt: a hole, or a record with at most 2 bytes of
// slack, followed by two slots that read whole (or the end). Every record
// that reads whole is so kept; a record within damage is lost, and the
// damaged places are counted. Damage running to the end of the file (a
// record torn by a crash or a full disk) can be cut off; an append that
// fails is cut off at once.
//
// Allocation: the largest hole of h bytes takes a record of n bytes when
// n <= h: whole (length word h, slack up to 2) when n + 2 >= h, else split
// (the record in front, a hole of h - n - 2 at P + n + 2). Without a hole
// large enough the record is appended. Freeing merges the new hole with the
// neighbouring holes found through the position entries.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/db_internal.h"
#include "platform/dos/dos.h"

namespace {

constexpr int MAX_NAMES_LENGTH = 32767 - 4;

int fail(int code) {
    db_error = code;
    return -1;
}

bool seek_to(int16_t file, int32_t offset) {
    return dos_seek(file, offset, DOS_SEEK_SET, nullptr) == DOSERR_NONE;
}

bool read_exact(int16_t file, void* buffer, int count) {
    uint16_t done = 0;
    return dos_read(file, buffer, static_cast<uint16_t>(count), &done) == DOSERR_NONE && done == count;
}

bool write_exact(int16_t file, const void* buffer, int count) {
    if (count == 0) return true;  // a write of 0 bytes would truncate the file
    uint16_t done = 0;
    return dos_write(file, buffer, static_cast<uint16_t>(count), &done) == DOSERR_NONE && done == count;
}

bool file_end(int16_t file, int32_t* end) {
    return dos_seek(file, 0, DOS_SEEK_END, end) == DOSERR_NONE;
}

void put16(uint8_t* p, int value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int16_t get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

constexpr int DATA_WINDOW = 1024;
constexpr int DATA_WINDOW_AHEAD = 16384;
// An onward window keeps this many bytes before the read that moved it, so
// that a walk reading a slot's body and then its length word again stays in it.
constexpr int DATA_WINDOW_BEHIND = 64;

// Reads `count` bytes at `offset` of the data file, through the window.
bool read_at(Database* db, int32_t offset, void* buffer, int count) {
    int64_t start = db->window_start, end = start + db->window_length;
    if (offset >= start && static_cast<int64_t>(offset) + count <= end) {
        std::memcpy(buffer, db->window.data() + (offset - start), count);
        return true;
    }
    bool onward = db->window_length > 0 && offset >= start && offset <= end;
    int size = onward ? std::clamp(2 * db->window_fill, DATA_WINDOW, DATA_WINDOW_AHEAD) : DATA_WINDOW;
    int32_t from =
        onward ? static_cast<int32_t>(std::max<int64_t>(start, offset - DATA_WINDOW_BEHIND)) : offset;
    int behind = offset - from;
    if (count > size - behind)
        return seek_to(db->data_file, offset) && read_exact(db->data_file, buffer, count);
    db->window_length = 0;
    if (db->window.size() < static_cast<size_t>(size)) {
        try {
            db->window.resize(size);
        } catch (const std::bad_alloc&) {
            return seek_to(db->data_file, offset) && read_exact(db->data_file, buffer, count);
        }
    }
    uint16_t done = 0;
    if (!seek_to(db->data_file, from) ||
        dos_read(db->data_file, db->window.data(), static_cast<uint16_t>(size), &done) != DOSERR_NONE)
        return false;
    db->window_start = from;
    db->window_length = done;
    db->window_fill = size;
    if (done < behind + count) return false;
    std::memcpy(buffer, db->window.data() + behind, count);
    return true;
}

// Writes `count` bytes at `offset` of the data file and into the window.
bool write_at(Database* db, int32_t offset, const void* bytes, int count) {
    db->examined_known = false;
    if (!seek_to(db->data_file, offset) || !write_exact(db->data_file, bytes, count)) {
        db->window_length = 0;
        db->end_known = false;
        return false;
    }
    int64_t written_end = static_cast<int64_t>(offset) + count;
    if (db->end_known && written_end > db->end)
        db->end = static_cast<int32_t>(std::min<int64_t>(written_end, INT32_MAX));
    int64_t from = std::max<int64_t>(offset, db->window_start);
    int64_t to = std::min<int64_t>(static_cast<int64_t>(offset) + count,
                                   static_cast<int64_t>(db->window_start) + db->window_length);
    if (from < to)
        std::memcpy(db->window.data() + (from - db->window_start),
                    static_cast<const uint8_t*>(bytes) + (from - offset), static_cast<size_t>(to - from));
    return true;
}

// The end of the data file: asked of DOS once, then kept by write_at.
bool data_end(Database* db, int32_t* end) {
    if (!db->end_known) {
        if (!file_end(db->data_file, &db->end)) return false;
        db->end_known = true;
    }
    *end = db->end;
    return true;
}

bool write_length(Database* db, int32_t offset, int length) {
    uint8_t word[2];
    put16(word, length);
    return write_at(db, offset, word, 2);
}

// A registry entry must name a hole of the data file: a damaged index file
// must not send a record over live data. 1, or -1 with code 9 (7 when the
// data file cannot be read).
int check_hole(Database* db, Hole hole) {
    if (hole.size < 1 || hole.size > MAX_BODY || hole.offset < db->first_record_offset)
        return fail(DBE_INTERNAL);
    int16_t length = 0;
    if (read_length(db, hole.offset, &length) != 1) return -1;
    if (length != -hole.size) return fail(DBE_INTERNAL);
    return 1;
}

// Writes a slot's length word and the fields behind it in one write.
int write_slot(Database* db, int32_t offset, int length_word, const char* const* fields, int data_length) {
    std::vector<uint8_t> slot;
    try {
        slot.resize(static_cast<size_t>(data_length) + 2);
    } catch (const std::bad_alloc&) {
        return fail(DBE_NO_MEMORY);
    }
    put16(slot.data(), length_word);
    size_t at = 2;
    for (int i = 0; i < db->field_count; ++i) {
        size_t n = std::strlen(fields[i]) + 1;
        std::memcpy(slot.data() + at, fields[i], n);
        at += n;
    }
    if (!write_at(db, offset, slot.data(), static_cast<int>(slot.size()))) return fail(DBE_IO);
    return 1;
}

// The NULs among the 8 bytes at p + at (fewer at the end, none read at or
// past `length`): the high bit of byte k of the mask set for a NUL at
// p + at + k, and no other bit.
uint64_t nul_mask(const uint8_t* p, int at, int length) {
    uint64_t word = 0;
    if (at + 8 <= length) {
        std::memcpy(&word, p + at, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    } else {
        word = ~uint64_t{0};
        for (int k = 0; at + k < length; ++k) word ^= static_cast<uint64_t>(p[at + k] ^ 0xFF) << (8 * k);
    }
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;  // no carry passes between bytes
    return ~(((word & low7) + low7) | word | low7);
}

// Where the NUL of the lowest bit of a NUL mask of the bytes at `at` is.
int lowest_nul(int at, uint64_t mask) {
    return at + std::countr_zero(mask) / 8;
}

// Splits a body of `length` bytes (NUL at body[length]) into up to `count`
// fields; returns the number of complete fields found. The body is read
// eight bytes at a time: most fields are short or empty.
int split_fields(char* body, int length, int count, const char** fields) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(body);
    int complete = 0, start = 0;
    for (int at = 0; at < length && complete < count; at += 8) {
        for (uint64_t nuls = nul_mask(bytes, at, length); nuls != 0 && complete < count; nuls &= nuls - 1) {
            fields[complete++] = body + start;
            start = lowest_nul(at, nuls) + 1;
        }
    }
    int i = complete;
    if (i < count && start < length) fields[i++] = body + start;  // a last field without its NUL
    for (; i <= count; ++i) fields[i] = nullptr;
    return complete;
}

}  // namespace

int write_data_header(int16_t file, const char* const* field_names) {
    long names_length = 0;
    int count = 0;
    for (const char* const* name = field_names; *name; ++name) {
        names_length += static_cast<long>(std::strlen(*name)) + 1;
        ++count;
        if (names_length > MAX_NAMES_LENGTH) return fail(DBE_IO);
    }
    if (!seek_to(file, 4)) return fail(DBE_IO);
    for (const char* const* name = field_names; *name; ++name) {
        if (!write_exact(file, *name, static_cast<int>(std::strlen(*name)) + 1)) return fail(DBE_IO);
    }
    uint8_t header[4];
    put16(header, static_cast<int>(names_length));
    put16(header + 2, count);
    if (!seek_to(file, 0) || !write_exact(file, header, 4)) return fail(DBE_IO);
    return 1;
}

int read_data_header(Database* db) {
    uint8_t header[4];
    if (!seek_to(db->data_file, 0) || !read_exact(db->data_file, header, 4)) return fail(DBE_IO);
    int names_length = get16(header);
    int count = get16(header + 2);
    if (count < 1 || names_length < count || names_length > MAX_NAMES_LENGTH) return fail(DBE_IO);
    try {
        db->name_text.assign(static_cast<size_t>(names_length) + 1, '\0');
        db->field_names.assign(static_cast<size_t>(count) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return fail(DBE_NO_MEMORY);
    }
    if (!read_exact(db->data_file, db->name_text.data(), names_length)) return fail(DBE_IO);
    db->name_text.resize(static_cast<size_t>(names_length));
    db->name_text.push_back('\0');  // a guard: the last name ends here even in a damaged header
    if (split_fields(db->name_text.data(), names_length, count, db->field_names.data()) != count)
        return fail(DBE_IO);
    db->field_count = static_cast<int16_t>(count);
    db->first_record_offset = static_cast<int16_t>(names_length + 4);
    return 1;
}

int read_length(Database* db, int32_t offset, int16_t* length) {
    uint8_t word[2];
    if (!read_at(db, offset, word, 2)) return fail(DBE_IO);
    *length = get16(word);
    return 1;
}

int read_record(Database* db, int32_t offset, char* buffer, int buffer_size, const char** fields) {
    int16_t length = 0;
    if (read_length(db, offset, &length) != 1) return -1;
    if (length <= 0) return fail(DBE_IO);  // not a record
    if (buffer_size < 1) {
        for (int i = 0; i <= db->field_count; ++i) fields[i] = nullptr;
        return 1;
    }
    int count = length < buffer_size - 1 ? length : buffer_size - 1;
    if (!read_at(db, offset + 2, buffer, count)) return fail(DBE_IO);
    buffer[count] = '\0';
    split_fields(buffer, count, db->field_count, fields);
    return 1;
}

int load_record(Database* db, int32_t offset, RecordScratch* scratch) {
    int16_t length = 0;
    if (read_length(db, offset, &length) != 1) return -1;
    if (length <= 0) return fail(DBE_IO);
    try {
        scratch->body.assign(static_cast<size_t>(length) + 1, '\0');
        scratch->fields.assign(static_cast<size_t>(db->field_count) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return fail(DBE_NO_MEMORY);
    }
    if (!read_at(db, offset + 2, scratch->body.data(), length)) return fail(DBE_IO);
    scratch->length = length;
    if (split_fields(scratch->body.data(), length, db->field_count, scratch->fields.data()) !=
        db->field_count)
        return fail(DBE_IO);  // a body without its F fields is damage
    return 1;
}

int data_file_size(Database* db, int32_t* size) {
    return data_end(db, size) ? 1 : fail(DBE_IO);
}

int record_data_length(Database* db, const char* const* fields) {
    long total = 0;
    for (int i = 0; i < db->field_count; ++i) {
        total += static_cast<long>(std::strlen(fields[i])) + 1;
        if (total > MAX_BODY) return -1;
    }
    return static_cast<int>(total);
}

int store_record(Database* db, const char* const* fields, int32_t* offset) {
    int n = record_data_length(db, fields);
    if (n < 0) return fail(DBE_KEY_TOO_LONG);
    int length_word = n;
    int32_t slot = 0;
    Hole hole;
    int found = db->free_cursor ? largest_hole(db, &hole) : 0;
    if (found < 0) return -1;
    if (found == 1 && n <= hole.size) {
        if (check_hole(db, hole) != 1) return -1;
        slot = hole.offset;
        if (n + 2 >= hole.size) {
            length_word = hole.size;
            if (unregister_hole(db, hole) != 1) return -1;
        } else {
            Hole rest{hole.offset + n + 2, hole.size - n - 2};
            if (!write_length(db, rest.offset, -rest.size)) return fail(DBE_IO);
            if (reregister_hole(db, hole, rest) != 1) return -1;
        }
    } else if (!data_end(db, &slot)) {
        return fail(DBE_IO);
    } else if (write_slot(db, slot, length_word, fields, n) != 1) {
        // A record appended in part (a full disk) is cut off again, so that
        // the file still ends with a whole slot.
        int code = db_error;
        uint16_t done = 0;
        db->examined_known = false;
        if (seek_to(db->data_file, slot)) dos_write(db->data_file, nullptr, 0, &done);
        db->end_known = false;
        db->window_length = 0;
        return fail(code);
    } else {
        *offset = slot;
        return 1;
    }
    if (write_slot(db, slot, length_word, fields, n) != 1) return -1;
    *offset = slot;
    return 1;
}

int rewrite_record(Database* db, int32_t offset, int old_length, const char* const* fields,
                   int32_t* new_offset) {
    int n = record_data_length(db, fields);
    if (n < 0) return fail(DBE_KEY_TOO_LONG);
    if (n > old_length) {
        // Without a registry the old slot could not be freed, and the record
        // would be left in the file twice.
        if (!db->free_cursor) return fail(DBE_INTERNAL);
        if (store_record(db, fields, new_offset) != 1) return -1;
        return free_slot(db, offset, old_length);
    }
    bool leaves_hole = n + 2 < old_length && db->free_cursor;
    if (leaves_hole) {
        // The tail's length word goes first: the slots stay whole even when
        // registering the tail fails.
        int32_t tail = offset + n + 2;
        if (!write_length(db, tail, -(old_length - n - 2))) return fail(DBE_IO);
    }
    if (write_slot(db, offset, leaves_hole ? n : old_length, fields, n) != 1) return -1;
    *new_offset = offset;
    if (leaves_hole) return free_slot(db, offset + n + 2, old_length - n - 2);
    return 1;
}

int free_slot(Database* db, int32_t offset, int body_size) {
    if (!db->free_cursor) return fail(DBE_INTERNAL);
    if (body_size < 1 || body_size > MAX_BODY) return fail(DBE_INTERNAL);
    Hole previous, next;
    bool has_previous = false, has_next = false;
    if (neighbour_holes(db, offset, &previous, &has_previous, &next, &has_next) != 1) return -1;
    bool previous_adjacent = has_previous && previous.offset + previous.size + 2 == offset;
    bool next_adjacent = has_next && offset + body_size + 2 == next.offset;
    if (previous_adjacent && check_hole(db, previous) != 1) return -1;
    if (next_adjacent && check_hole(db, next) != 1) return -1;

    long both = previous.size + body_size + next.size + 4L;
    long with_previous = previous.size + body_size + 2L;
    long with_next = body_size + next.size + 2L;
    if (previous_adjacent && next_adjacent && both <= MAX_BODY) {
        Hole merged{previous.offset, static_cast<int>(both)};
        if (!write_length(db, merged.offset, -merged.size)) return fail(DBE_IO);
        if (reregister_hole(db, previous, merged) != 1) return -1;
        return unregister_hole(db, next);
    }
    if (previous_adjacent && with_previous <= MAX_BODY) {
        Hole merged{previous.offset, static_cast<int>(with_previous)};
        if (!write_length(db, merged.offset, -merged.size)) return fail(DBE_IO);
        return reregister_hole(db, previous, merged);
    }
    if (next_adjacent && with_next <= MAX_BODY) {
        Hole merged{offset, static_cast<int>(with_next)};
        if (!write_length(db, merged.offset, -merged.size)) return fail(DBE_IO);
        return reregister_hole(db, next, merged);
    }
    if (!write_length(db, offset, -body_size)) return fail(DBE_IO);
    return register_hole(db, Hole{offset, body_size});
}

namespace {

// --- walking the slots, over damage ---

enum class SlotKind { Record, Hole, Damaged, End };

// A slot as it stands by itself.
struct Slot {
    SlotKind kind = SlotKind::End;
    int64_t next = 0;  // where the slot after it starts (Record, Hole)
    int fields = 0;    // Record: body bytes up to and including the F-th NUL
    int length = 0;    // Record, Hole: the body size
};

// Body bytes up to and including the F-th NUL of the body of `length`
// bytes at `body`: 1 with *through set, 0 when the body holds fewer NULs,
// -1 (code 7) when the file cannot be read. Reads a piece at a time, so a
// long body is not read past its fields.
int count_fields(Database* db, int64_t body, int length, int* through) {
    int nuls = 0;
    // Most bodies lie in the window already: counted where they are.
    if (body >= db->window_start &&
        body + length <= static_cast<int64_t>(db->window_start) + db->window_length) {
        const uint8_t* p = db->window.data() + (body - db->window_start);
        for (int at = 0; at < length; at += 8) {
            for (uint64_t mask = nul_mask(p, at, length); mask != 0; mask &= mask - 1) {
                if (++nuls == db->field_count) {
                    *through = lowest_nul(at, mask) + 1;
                    return 1;
                }
            }
        }
        return 0;
    }
    uint8_t piece[256];
    for (int at = 0; at < length;) {
        int n = std::min<int>(static_cast<int>(sizeof piece), length - at);
        if (!read_at(db, static_cast<int32_t>(body + at), piece, n)) return fail(DBE_IO);
        for (int i = 0; i < n; ++i) {
            if (piece[i] == 0 && ++nuls == db->field_count) {
                *through = at + i + 1;
                return 1;
            }
        }
        at += n;
    }
    return 0;
}

// The slot at `at` (< end) taken by itself: Damaged when it cannot be (fewer
// than two bytes of a length word, a length word of 0, a slot running past
// the end of the file, a record body without its F fields). 1, or -1 (code 7).
int plain_slot(Database* db, int64_t at, int64_t end, Slot* slot) {
    slot->kind = SlotKind::Damaged;
    if (at + 2 > end) return 1;
    uint8_t word[2];
    if (!read_at(db, static_cast<int32_t>(at), word, 2)) return fail(DBE_IO);
    int length = get16(word);
    if (length == 0 || at + 2 + std::abs(length) > end) return 1;
    slot->length = std::abs(length);
    slot->next = at + 2 + slot->length;
    if (length < 0) {
        slot->kind = SlotKind::Hole;
        return 1;
    }
    int found = count_fields(db, at + 2, length, &slot->fields);
    if (found < 0) return -1;
    if (found == 1) slot->kind = SlotKind::Record;
    return 1;
}

// 1 when the slots from `at` read whole for two slots (or up to the end), 0
// when not, -1.
int chain_reads_whole(Database* db, int64_t at, int64_t end) {
    for (int steps = 0; steps < 2 && at < end; ++steps) {
        Slot slot;
        if (plain_slot(db, at, end, &slot) != 1) return -1;
        if (slot.kind == SlotKind::Damaged) return 0;
        at = slot.next;
    }
    return 1;
}

// 1 when a slot that reads whole starts at `at` beyond doubt: a hole, or a
// record with no more than the 2 bytes of slack the program ever leaves,
// followed by slots that read whole. The test for where the slots go on
// after damage.
int slot_starts_at(Database* db, int64_t at, int64_t end) {
    Slot slot;
    if (plain_slot(db, at, end, &slot) != 1) return -1;
    if (slot.kind == SlotKind::Damaged) return 0;
    if (slot.kind == SlotKind::Record && slot.length - slot.fields > 2) return 0;
    return chain_reads_whole(db, slot.next, end);
}

// The slot at `at` with its neighbours considered. A record with more than
// 2 bytes of slack is followed where its fields end when a slot starts there
// beyond doubt (its length word was damaged upwards); a hole must be
// followed by a slot beyond doubt, or the end; anything else is damage,
// which goes on to the next place where a slot starts beyond doubt, or to
// the end of the file. 1, or -1 (code 7).
int examine_slot(Database* db, int64_t at, int64_t end, Slot* slot) {
    if (at >= end) {
        slot->kind = SlotKind::End;
        return 1;
    }
    if (plain_slot(db, at, end, slot) != 1) return -1;
    if (slot->kind == SlotKind::Record) {
        if (slot->length - slot->fields <= 2) return 1;
        for (int64_t q = at + 2 + slot->fields; q <= at + 4 + slot->fields; ++q) {
            int starts = slot_starts_at(db, q, end);
            if (starts < 0) return -1;
            if (starts == 1) {
                slot->next = q;
                break;
            }
        }
        return 1;
    }
    if (slot->kind == SlotKind::Hole) {
        int starts = slot->next == end ? 1 : slot_starts_at(db, slot->next, end);
        if (starts < 0) return -1;
        if (starts == 1) return 1;
    }
    slot->kind = SlotKind::Damaged;
    for (int64_t q = at + 1; q < end; ++q) {
        int starts = slot_starts_at(db, q, end);
        if (starts < 0) return -1;
        if (starts == 1) {
            slot->next = q;
            return 1;
        }
    }
    slot->next = end;
    return 1;
}

// From `at` (a slot boundary, or the end), the first record in file order,
// stepping over holes and damage; each damaged place met is counted.
int scan_for_record(Database* db, int64_t at, int32_t* offset) {
    int32_t end = 0;
    if (!data_end(db, &end)) return fail(DBE_IO);
    for (;;) {
        Slot slot;
        if (examine_slot(db, at, end, &slot) != 1) return -1;
        switch (slot.kind) {
            case SlotKind::End:
                return DB_END;
            case SlotKind::Record:
                *offset = static_cast<int32_t>(at);
                db->examined_known = true;
                db->examined_at = *offset;
                db->examined_next = slot.next;
                return 1;
            case SlotKind::Damaged:
                ++db->skipped;
                if (slot.next >= end) db->damaged_end = static_cast<int32_t>(at);
                break;
            case SlotKind::Hole:
                break;
        }
        at = slot.next;
    }
}

// Where the slot after the record at `offset` starts.
int step_past(Database* db, int32_t offset, int64_t* next) {
    if (db->examined_known && db->examined_at == offset) {
        *next = db->examined_next;
        return 1;
    }
    int32_t end = 0;
    if (!data_end(db, &end)) return fail(DBE_IO);
    Slot slot;
    if (examine_slot(db, offset, end, &slot) != 1) return -1;
    *next = slot.kind == SlotKind::End ? end : slot.next;
    return 1;
}

}  // namespace

int register_data_file_holes(Database* db) {
    int32_t end = 0;
    if (!data_end(db, &end)) return fail(DBE_IO);
    for (int64_t at = db->first_record_offset; at < end;) {
        Slot slot;
        if (examine_slot(db, at, end, &slot) != 1) return -1;
        if (slot.kind == SlotKind::Hole &&
            register_hole(db, Hole{static_cast<int32_t>(at), slot.length}) != 1)
            return -1;
        at = slot.next;
    }
    return 1;
}

int first_record_offset(Database* db, int32_t* offset) {
    db->skipped = 0;
    db->damaged_end = -1;
    return scan_for_record(db, db->first_record_offset, offset);
}

int next_record_offset(Database* db, int32_t offset, int32_t* next) {
    int64_t at = 0;
    if (step_past(db, offset, &at) != 1) return -1;
    return scan_for_record(db, at, next);
}

int cut_damaged_end(Database* db) {
    int32_t offset = 0;
    int r = first_record_offset(db, &offset);
    while (r == 1) r = next_record_offset(db, offset, &offset);
    if (r == -1) return -1;
    if (db->damaged_end < 0) return 1;
    uint16_t done = 0;
    db->examined_known = false;
    bool cut = seek_to(db->data_file, db->damaged_end) &&
               dos_write(db->data_file, nullptr, 0, &done) == DOSERR_NONE;  // a write of 0 bytes truncates
    db->window_length = 0;
    db->end_known = false;
    if (!cut) return fail(DBE_IO);
    db->damaged_end = -1;
    return 1;
}
