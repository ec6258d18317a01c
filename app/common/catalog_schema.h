// The catalogue's schema: 27 text fields and 11 indexes. The field names,
// their order and the index definitions are part of the catalogue's files;
// changing any of them makes existing catalogues unreadable. This file
// depends on nothing, so that tools outside the program (the engine
// benchmark) build the same catalogue.
#pragma once

constexpr int CATALOG_FIELD_COUNT = 27;
constexpr int CATALOG_INDEX_COUNT = 11;

// The field names in schema order and a null.
extern const char* const catalog_field_names[CATALOG_FIELD_COUNT + 1];

struct CatalogIndex {
    const char* name;
    const char* const* key_fields;  // ended by a null
};
// In creation order: Idex1, Idex1a, Idex6, Idex6a, Idex7, Idex7a, Idex4,
// Idex8, Idex2, Idex3, Idex5.
extern const CatalogIndex catalog_indexes[CATALOG_INDEX_COUNT];
