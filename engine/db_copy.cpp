// Copying a database record by record into a new one, in the order of one
// of its indexes: the copy's data file has no holes and its index file is
// built afresh with the same index definitions.
#include <new>

#include "engine/db_internal.h"

namespace {

int skipped_in_last_copy = 0;

int fail(int code) {
    db_error = code;
    return -1;
}

// Defines the source's indexes in the target, without progress reports.
int define_indexes(Database* source, Database* target) {
    for (Index* ix = source->indexes; ix; ix = ix->link) {
        if (!ix->cursor) continue;
        const char* const* fields = db_index_field_names(source, ix);
        if (!fields) return -1;
        auto progress = db_progress;
        db_progress = nullptr;
        int r = db_create_index(target, ix->name.c_str(), fields);
        db_progress = progress;
        if (r != 1) return -1;
    }
    return 1;
}

int copy_records(Database* source, Index* order, Database* target) {
    std::vector<char*> fields;
    std::vector<char> record;
    try {
        fields.assign(static_cast<size_t>(source->field_count) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return fail(DBE_NO_MEMORY);
    }
    // Each record takes at least 3 bytes of the data file: an index that
    // yields more records than that (a damaged leaf chain) is not followed.
    int32_t size = 0;
    if (data_file_size(source, &size) != 1) return -1;
    long most = (size - source->first_record_offset) / 3;
    long count = 0;
    int r = db_first(source, order);
    while (r == 1) {
        if (count >= most) return fail(DBE_INTERNAL);
        int length = 0;
        if (db_record_length(source, order, &length) != 1) return -1;
        try {
            // One byte more than the body: a body read whole keeps an empty last field.
            if (record.size() < static_cast<size_t>(length) + 1)
                record.resize(static_cast<size_t>(length) + 1);
        } catch (const std::bad_alloc&) {
            return fail(DBE_NO_MEMORY);
        }
        if (db_read(source, order, fields.data(), record.data(), length + 1) != 1) return -1;
        for (int i = 0; i < source->field_count; ++i) {
            if (!fields[i]) return fail(DBE_IO);  // a damaged body lacks fields
        }
        if (db_add(target, nullptr, fields.data()) != 1) return -1;
        report_progress(++count);
        r = db_next(source, order);
    }
    return r == DB_END ? 1 : -1;
}

}  // namespace

int db_copy_skipped() {
    return skipped_in_last_copy;
}

int db_copy(char* source_name, char* target_name, const char* index_name, int block_size) {
    db_error = DBE_NONE;
    char source_data[FILE_NAME_SIZE], target_data[FILE_NAME_SIZE], source_index[FILE_NAME_SIZE];
    if (make_file_name(source_name, ".DB", source_data) != 1 ||
        make_file_name(target_name, ".DB", target_data) != 1 ||
        make_file_name(source_name, ".IDX", source_index) != 1)
        return fail(DBE_BAD_NAME);
    if (std::string(source_data) == target_data) return fail(DBE_COPY_TO_SELF);

    Database* source = db_open(source_name);
    if (!source) return -1;
    Index* order = index_name && db_error == DBE_NONE ? db_index(source, index_name)
                                                      : db_index(source, PHYSICAL_INDEX_NAME);
    if (!order) {
        int code = db_error;
        db_close(source);
        return fail(code);
    }
    if (block_size == 0) {
        block_size = bt_read_block_size(source_index);
        if (block_size < 0) block_size = 512;
    }

    Database* target = db_create(target_name, block_size, db_field_names(source));
    int result = -1;
    if (target) result = define_indexes(source, target);
    skipped_in_last_copy = 0;
    if (result == 1) result = copy_records(source, order, target);
    skipped_in_last_copy = source->skipped;
    int code = db_error;
    if (target) db_close(target);
    db_close(source);
    db_error = result == 1 ? DBE_NONE : code;
    return result;
}
