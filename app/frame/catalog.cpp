// The catalogue's schema and the field buffers of the current record.
//
// Fields, in schema order (the order and the names are stored in the data
// file; widths are what the entry screens accept, "-" where the program
// alone writes the value):
//    #  field      width     #  field      width     #  field      width
//    0  diskno         3     9  no_files       -    18  read           1
//    1  disktray       3    10  no_dir         -    19  hidden         1
//    2  disktitle     30    11  used           -    20  system         1
//    3  disk_cat      15    12  avail          -    21  archive        1
//    4  disk_sub      15    13  filename      12    22  labeldate      8
//    5  datemo         2    14  type           -    23  comment1      55
//    6  dateda         2    15  date           8    24  comment2      55
//    7  dateyr         2    16  time           8    25  header         1
//    8  volumeid      12    17  size           8    26  rec_type       1
//
// Indexes, in creation order, with their key fields (stored in the index
// file; every record stands in every index):
//    1 Idex1   diskno disktray header      7 Idex4   filename rec_type
//    2 Idex1a  diskno disktray rec_type    8 Idex8   header
//    3 Idex6   disk_cat header             9 Idex2   disktray header
//    4 Idex6a  disk_cat rec_type          10 Idex3   disktitle header
//    5 Idex7   disk_sub header            11 Idex5   labeldate header
//    6 Idex7a  disk_sub rec_type
#include "app/frame/catalog.h"

#include <cstring>

#include "app/frame/errors.h"
#include "engine/db.h"

FieldBuffers field_buffers;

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

const char* const catalog_field_names[CATALOG_FIELD_COUNT + 1] = {
    "diskno",  "disktray",  "disktitle", "disk_cat", "disk_sub", "datemo",   "dateda",
    "dateyr",  "volumeid",  "no_files",  "no_dir",   "used",     "avail",    "filename",
    "type",    "date",      "time",      "size",     "read",     "hidden",   "system",
    "archive", "labeldate", "comment1",  "comment2", "header",   "rec_type", nullptr,
};

namespace {

const char* const IDEX1[] = {"diskno", "disktray", "header", nullptr};
const char* const IDEX1A[] = {"diskno", "disktray", "rec_type", nullptr};
const char* const IDEX6[] = {"disk_cat", "header", nullptr};
const char* const IDEX6A[] = {"disk_cat", "rec_type", nullptr};
const char* const IDEX7[] = {"disk_sub", "header", nullptr};
const char* const IDEX7A[] = {"disk_sub", "rec_type", nullptr};
const char* const IDEX4[] = {"filename", "rec_type", nullptr};
const char* const IDEX8[] = {"header", nullptr};
const char* const IDEX2[] = {"disktray", "header", nullptr};
const char* const IDEX3[] = {"disktitle", "header", nullptr};
const char* const IDEX5[] = {"labeldate", "header", nullptr};

}  // namespace

const CatalogIndex catalog_indexes[CATALOG_INDEX_COUNT] = {
    {"Idex1", IDEX1}, {"Idex1a", IDEX1A}, {"Idex6", IDEX6}, {"Idex6a", IDEX6A},
    {"Idex7", IDEX7}, {"Idex7a", IDEX7A}, {"Idex4", IDEX4}, {"Idex8", IDEX8},
    {"Idex2", IDEX2}, {"Idex3", IDEX3},   {"Idex5", IDEX5},
};

Database* catalog_db = nullptr;
Index *idex1, *idex1a, *idex2, *idex3, *idex4, *idex5, *idex6, *idex6a, *idex7, *idex7a, *idex8;
char record_buffer[RECORD_BUFFER_SIZE];

void clear_field_buffers() {
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) field_list[i][0] = '\0';
}

int load_current_record(Database* db, Index* index) {
    std::memset(record_buffer, 0, RECORD_BUFFER_SIZE - 1);
    int length = 0;
    int result = db_record_length(db, index, &length);
    if (result != 1) return result;
    char* fields[CATALOG_FIELD_COUNT + 1] = {};  // the engine ends the list with a null
    if (db_field_count(db) <= CATALOG_FIELD_COUNT && length < RECORD_BUFFER_SIZE) {
        result = db_read(db, index, fields, record_buffer, RECORD_BUFFER_SIZE);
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
        size_t n = strnlen(fields[i], field_sizes[i] - 1);
        std::memcpy(field_list[i], fields[i], n);
        field_list[i][n] = '\0';
    }
    return 1;
}
