// The field buffers of the current record and the catalogue's files (the
// schema is in catalog_schema.cpp).
#include "app/common/catalog.h"

#include <cstring>

#include "app/common/errors.h"
#include "engine/db.h"

// The one current record that every feature reads and writes; field_list and field_sizes point
// into it.
FieldBuffers field_buffers;

// This is kept in the same order as field_sizes and the schema, because the loops below index both
// arrays with one i, so a field moved in one must move in the other.
char* const field_list[CATALOG_FIELD_COUNT + 1] = {
    field_buffers.diskno,   field_buffers.disktray, field_buffers.disktitle, field_buffers.disk_cat,
    field_buffers.disk_sub, field_buffers.datemo,   field_buffers.dateda,    field_buffers.dateyr,
    field_buffers.volumeid, field_buffers.no_files, field_buffers.no_dir,    field_buffers.used,
    field_buffers.avail,    field_buffers.filename, field_buffers.type,      field_buffers.date,
    field_buffers.time,     field_buffers.size,     field_buffers.read,      field_buffers.hidden,
    field_buffers.system,   field_buffers.archive,  field_buffers.labeldate, field_buffers.comment1,
    field_buffers.comment2, field_buffers.header,   field_buffers.rec_type,  nullptr,
};

const size_t field_sizes[CATALOG_FIELD_COUNT] = {
    sizeof field_buffers.diskno,   sizeof field_buffers.disktray,  sizeof field_buffers.disktitle,
    sizeof field_buffers.disk_cat, sizeof field_buffers.disk_sub,  sizeof field_buffers.datemo,
    sizeof field_buffers.dateda,   sizeof field_buffers.dateyr,    sizeof field_buffers.volumeid,
    sizeof field_buffers.no_files, sizeof field_buffers.no_dir,    sizeof field_buffers.used,
    sizeof field_buffers.avail,    sizeof field_buffers.filename,  sizeof field_buffers.type,
    sizeof field_buffers.date,     sizeof field_buffers.time,      sizeof field_buffers.size,
    sizeof field_buffers.read,     sizeof field_buffers.hidden,    sizeof field_buffers.system,
    sizeof field_buffers.archive,  sizeof field_buffers.labeldate, sizeof field_buffers.comment1,
    sizeof field_buffers.comment2, sizeof field_buffers.header,    sizeof field_buffers.rec_type,
};

Database* catalog_db = nullptr;
Index *idex1, *idex1a, *idex2, *idex3, *idex4, *idex5, *idex6, *idex6a, *idex7, *idex7a, *idex8;
char record_buffer[RECORD_BUFFER_SIZE];

void clear_field_buffers() {
    // Only the first byte of each buffer is zeroed, which is enough to make each one an empty
    // string.
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) field_list[i][0] = '\0';
}

int load_current_record(Database* db, Index* index) {
    std::memset(record_buffer, 0, RECORD_BUFFER_SIZE - 1);
    int length = 0;
    // Any result but 1 from this first step is handed back unreported.
    int result = db_record_length(db, index, &length);
    if (result != 1) return result;
    char* fields[CATALOG_FIELD_COUNT + 1] = {};  // the engine ends the list with a null
    // When the engine has more fields than there are buffers, or the record outgrows
    // record_buffer, nothing is read: fields stay null, the buffers below end up empty, and the
    // result is still 1.
    if (db_field_count(db) <= CATALOG_FIELD_COUNT && length < RECORD_BUFFER_SIZE) {
        result = db_read(db, index, fields, record_buffer, RECORD_BUFFER_SIZE);
        // The end of the index is passed back without a report, unlike other read failures.
        if (result == DB_END) return result;
        if (result != 1) {
            report_engine_error();
            return -1;
        }
    }
    clear_field_buffers();
    // A field longer than its buffer (a catalogue written elsewhere, or
    // damaged) is cut to the buffer.
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) {
        if (!fields[i]) continue;
        // For example, a diskno of "12345" meets a 4-byte buffer: strnlen stops at 3 and the
        // buffer holds "123".
        size_t n = strnlen(fields[i], field_sizes[i] - 1);
        std::memcpy(field_list[i], fields[i], n);
        field_list[i][n] = '\0';
    }
    return 1;
}
