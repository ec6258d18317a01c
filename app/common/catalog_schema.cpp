// The catalogue's schema: its field names and its index definitions.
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
#include "app/common/catalog_schema.h"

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
