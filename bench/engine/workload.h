// The engine benchmark's workload: the catalogue's schema and a seeded,
// deterministic catalogue of diskettes (header records with their file
// records, mixed as cataloguing makes them), together with the finds,
// updates and deletes that each phase applies. Both sides get exactly this.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/common/catalog_schema.h"

namespace bench {

// The catalogue's schema, as the program defines it.
constexpr int FIELD_COUNT = CATALOG_FIELD_COUNT;
constexpr int INDEX_COUNT = CATALOG_INDEX_COUNT;
inline const char* const* const FIELD_NAMES = catalog_field_names;
using IndexDefinition = CatalogIndex;
inline const auto& INDEXES = catalog_indexes;

// Field numbers the workload touches.
enum Field : int {
    F_DISKNO = 0,
    F_DISKTRAY = 1,
    F_DISKTITLE = 2,
    F_DISK_CAT = 3,
    F_DISK_SUB = 4,
    F_FILENAME = 13,
    F_COMMENT1 = 23,
    F_COMMENT2 = 24,
    F_HEADER = 25,
    F_REC_TYPE = 26,
};

// One record: its 27 field texts, each followed by a NUL, in field order.
struct Record {
    std::string body;
    // Pointers to the fields of `body`, then null.
    std::array<const char*, FIELD_COUNT + 1> fields() const;
};

// A key-value list of up to three values, kept with its texts.
struct Key {
    std::array<std::string, 3> values;
    int count = 0;
    std::array<const char*, 4> list() const;
};

struct HeaderUpdate {
    Key key;  // diskno, disktray, "H" (Idex1)
    std::string title, category, subject, comment;
};

struct FileUpdate {
    Key key;  // diskno, disktray, "R" (Idex1a): the diskette's first file record
    std::string comment;
};

struct Workload {
    std::vector<Record> records;  // in the order they are added
    // Exact finds, each through its index: Idex1 (diskno, disktray, header),
    // Idex4 (filename, rec_type), Idex3 (disktitle, header). Values are given
    // in another letter case than stored where letters occur.
    std::vector<Key> finds_idex1, finds_idex4, finds_idex3;
    std::vector<HeaderUpdate> header_updates;
    std::vector<FileUpdate> file_updates;
    // Diskettes deleted whole (header and file records): diskno, disktray.
    std::vector<Key> deletes;
    long deleted_records = 0;  // records the deletes remove
};

Workload make_workload(long record_count, uint64_t seed);

// A cheap digest of a record's fields, the same on both sides: summed over
// records it tells whether two walks met the same records.
uint64_t record_digest(const char* const* fields, const int* lengths);

}  // namespace bench
