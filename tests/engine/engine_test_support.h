// Shared pieces of the record-layer tests: a fresh drive T: with current
// directory T:\WORK per test, field lists from strings, the bytes of a file
// and a corrupt(file, offset, bytes) helper. The readers of the data file's
// slots and of the free-space registry are in tests/support/db_integrity.h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "engine/db_internal.h"
#include "platform/dos/dos.h"
#include "platform/headless/temp_dir.h"
#include "tests/support/db_integrity.h"

// A null-terminated list of C strings that owns its texts.
class List {
  public:
    List(std::initializer_list<std::string> items) : texts_(items) { point(); }
    explicit List(std::vector<std::string> items) : texts_(std::move(items)) { point(); }
    List(const List& other) : texts_(other.texts_) { point(); }
    List& operator=(const List& other) {
        texts_ = other.texts_;
        point();
        return *this;
    }
    const char* const* get() const { return pointers_.data(); }
    operator const char* const*() const { return get(); }
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    void point() {
        pointers_.clear();
        for (const std::string& text : texts_) pointers_.push_back(text.c_str());
        pointers_.push_back(nullptr);
    }
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

// A name the engine may change in place ("/" becomes "\").
class Name {
  public:
    explicit Name(const std::string& text) : text_(text.begin(), text.end()) { text_.push_back('\0'); }
    operator char*() { return text_.data(); }
    std::string str() const { return text_.data(); }

  private:
    std::vector<char> text_;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "WORK");
        dos_boot();
        ASSERT_EQ(dos_map_drive('T', dir.path().c_str()), 0);
        ASSERT_EQ(dos_set_current("T:\\WORK"), 0);
    }
    void TearDown() override {
        db_set_progress(nullptr);
        db_shutdown();
    }

    std::string host(const std::string& dos_path) {
        char path[1024];
        if (dos_host_path(dos_path.c_str(), path, sizeof path) != 0) return "";
        return path;
    }
    std::string bytes_of(const std::string& dos_path) {
        std::ifstream in(host(dos_path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& dos_path) {
        uint16_t attributes = 0;
        return dos_get_attributes(dos_path.c_str(), &attributes) == 0;
    }
    void write_bytes(const std::string& dos_path, const std::string& bytes) {
        int16_t handle = -1;
        ASSERT_EQ(dos_create(dos_path.c_str(), 0, &handle), 0);
        uint16_t done = 0;
        if (!bytes.empty()) {
            ASSERT_EQ(dos_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &done), 0);
        }
        dos_close(handle);
    }
    // Overwrites bytes of a file at an offset (the file grows when needed).
    void corrupt(const std::string& dos_path, size_t offset, const std::string& bytes) {
        std::fstream file(host(dos_path), std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(file.is_open()) << dos_path;
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void truncate(const std::string& dos_path, size_t size) {
        std::filesystem::resize_file(host(dos_path), size);
    }

    Database* create(const std::string& name, const List& fields, int block_size = 0) {
        Name n(name);
        return db_create(n, block_size, fields);
    }
    Database* open(const std::string& name) {
        Name n(name);
        return db_open(n);
    }

    // The fields of the current record of ix, or {"<r>"} for a result r != 1.
    std::vector<std::string> current(Database* db, Index* ix) {
        std::vector<char*> fields(static_cast<size_t>(db_field_count(db)) + 1);
        std::vector<char> buffer(40000);
        int r = db_read(db, ix, fields.data(), buffer.data(), static_cast<int>(buffer.size()));
        if (r != 1) return {"<" + std::to_string(r) + ">"};
        std::vector<std::string> out;
        for (int i = 0; i < db_field_count(db); ++i) out.push_back(fields[i] ? fields[i] : "<null>");
        return out;
    }

    // Every record of ix, in index order, by db_first and db_next.
    std::vector<std::vector<std::string>> walk(Database* db, Index* ix) {
        std::vector<std::vector<std::string>> records;
        for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) records.push_back(current(db, ix));
        return records;
    }

    TempDir dir;
};
