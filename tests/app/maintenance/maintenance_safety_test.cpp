// The Database Utilities on a damaged catalogue and on a disk that fails:
// damaged records are left out only when the user agrees, and a utility cut
// short by a full disk or a failed rename at any point leaves, once the
// next start has dealt with it, every record and a sound catalogue.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/maintenance/maintenance.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/dos/faulty_drive.h"
#include "tests/support/app_fixture.h"
#include "tests/support/db_integrity.h"

namespace {

FieldValues header(const std::string& no, const std::string& tray, const std::string& title) {
    return {{"diskno", no}, {"disktray", tray}, {"disktitle", title}, {"header", "H"}, {"rec_type", "D"}};
}
FieldValues file(const std::string& no, const std::string& tray, const std::string& name) {
    return {{"diskno", no}, {"disktray", tray}, {"rec_type", "R"}, {"filename", name}};
}

// Keys enough for any question a run may ask, each answered yes.
const std::string YES_TO_ALL(60, 'y');

class MaintenanceSafety : public CatalogueTest {
  protected:
    // "number tray title|filename" of every record, sorted; the faults of the
    // catalogue's files go to *faults ("" when sound).
    static std::vector<std::string> contents(std::string* faults) {
        headless_keys(YES_TO_ALL);  // a catalogue found interrupted is rebuilt at its opening
        std::vector<std::string> all = read_records([] {
            const FieldBuffers& f = field_buffers;
            return std::string(f.diskno) + " " + f.disktray + " " + f.disktitle + f.filename;
        });
        std::sort(all.begin(), all.end());
        EXPECT_EQ(open_catalog(), 0);
        std::vector<std::string> names;
        for (const CatalogIndex& ix : catalog_indexes) names.push_back(ix.name);
        *faults = catalog_db ? database_faults(catalog_db, names) : "not opened";
        db_close(catalog_db);
        catalog_db = nullptr;
        headless_discard_keys();
        return all;
    }
    std::string bytes(const char* name) const { return dir.read(name); }
};

// The length word of a record, in the data file's bytes.
void set_length(std::string* data, const Slot& slot, int16_t length) {
    (*data)[static_cast<size_t>(slot.offset)] = static_cast<char>(length & 0xFF);
    (*data)[static_cast<size_t>(slot.offset) + 1] = static_cast<char>((length >> 8) & 0xFF);
}

TEST_F(MaintenanceSafety, DamagedRecordsAreLeftOutOnlyWhenTheUserSaysSo) {
    const std::vector<std::string> all = {"1 1 One", "2 1 Two", "3 1 Three", "4 1 Four", "5 1 Five"};
    auto without = [&](const std::string& lost) {
        std::vector<std::string> kept;
        for (const std::string& r : all)
            if (r != lost) kept.push_back(r);
        return kept;
    };
    struct Case {
        const char* what;
        std::function<void(std::string*, const std::vector<Slot>&)> damage;
        int skipped;  // damaged records the rebuild asks about
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"a length word of 0", [](std::string* d, const std::vector<Slot>& s) { set_length(d, s[1], 0); }, 1,
         without("2 1 Two")},
        {"a length word of 32000",
         [](std::string* d, const std::vector<Slot>& s) { set_length(d, s[1], 32000); }, 1,
         without("2 1 Two")},
        {"a length word of -32000",
         [](std::string* d, const std::vector<Slot>& s) { set_length(d, s[1], -32000); }, 1,
         without("2 1 Two")},
        // Torn off as by a crash in the middle of an append: cut, not asked about.
        {"a truncated last record",
         [](std::string* d, const std::vector<Slot>& s) { d->resize(s[4].offset + 6); }, 0,
         without("5 1 Five")},
        {"zeroed bytes from the middle of one record into the next",
         [](std::string* d, const std::vector<Slot>& s) {
             std::fill(d->begin() + s[2].offset + 4, d->begin() + s[3].offset + 4, '\0');
         },
         // The third reads on with empty fields (zeros end fields); the fourth lost its length.
         1,
         {"1 1 One", "2 1 Two", "3  ", "5 1 Five"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_destroy(catalog_name);
        ASSERT_EQ(create_catalog(), 0);
        add_records({header("1", "1", "One"), header("2", "1", "Two"), header("3", "1", "Three"),
                     header("4", "1", "Four"), header("5", "1", "Five")});
        std::string data = bytes("kestle.db");
        ParsedDataFile parsed = parse_data_file(data);
        ASSERT_EQ(parsed.slots.size(), 5u);
        c.damage(&data, parsed.slots);
        dir.write("kestle.db", data);
        std::string index_file = bytes("kestle.idx");
        const std::string question = std::to_string(c.skipped) + " damaged record(s) could not be read.";

        if (c.skipped > 0) {  // No: the old index file stays.
            size_t first = headless_snapshots().size();
            headless_keys("{Snap}n{Snap} ");
            create_new_index_file();
            ASSERT_EQ(headless_snapshots().size(), first + 2);
            EXPECT_TRUE(on_screen(headless_snapshots()[first], question))
                << shown(headless_snapshots()[first]);
            EXPECT_TRUE(on_screen(headless_snapshots()[first + 1], "ABORTING!"))
                << shown(headless_snapshots()[first + 1]);
            EXPECT_EQ(bytes("kestle.idx"), index_file);
        }

        // Yes: a sound index over the others, then a data file of them alone.
        headless_keys(c.skipped > 0 ? "y{Snap} " : "{Snap} ");
        create_new_index_file();
        EXPECT_TRUE(on_screen(headless_snapshots().back(), "ALL DONE!"))
            << shown(headless_snapshots().back());
        headless_keys(c.skipped > 0 ? "yy{Snap} " : "y{Snap} ");
        EXPECT_EQ(rebuild_data_file_action(), 0);
        EXPECT_TRUE(on_screen(headless_snapshots().back(), "ALL DONE!"))
            << shown(headless_snapshots().back());
        EXPECT_EQ(headless_keys_left(), 0);
        std::string faults;
        EXPECT_EQ(contents(&faults), c.kept);
        EXPECT_EQ(faults, "");
        ParsedDataFile rebuilt = parse_data_file(bytes("kestle.db"));
        EXPECT_EQ(rebuilt.slots.size(), c.kept.size());
        EXPECT_TRUE(rebuilt.gap_free);
        headless_discard_keys();
    }
}

// One utility run over the catalogue below, from its prompts answered.
struct Utility {
    const char* what;
    std::function<void()> run;
};

TEST_F(MaintenanceSafety, AUtilityCutShortAnywhereLosesNothing) {
    const std::vector<FieldValues> catalogue = {header("7", "2", "Utilities"), file("7", "2", "UTIL.EXE"),
                                                header("3", "2", "Games"),     file("3", "2", "PACMAN.EXE"),
                                                file("3", "2", "TETRIS.EXE"),  header("4", "1", "Other tray"),
                                                file("4", "1", "OTHER.TXT")};
    const std::vector<std::string> as_made = {"3 2 Games",     "3 2 PACMAN.EXE", "3 2 TETRIS.EXE",
                                              "4 1 OTHER.TXT", "4 1 Other tray", "7 2 UTIL.EXE",
                                              "7 2 Utilities"};
    const std::vector<std::string> reordered = {"1 2 Games",     "1 2 PACMAN.EXE", "1 2 TETRIS.EXE",
                                                "2 2 UTIL.EXE",  "2 2 Utilities",  "4 1 OTHER.TXT",
                                                "4 1 Other tray"};
    const Utility utilities[] = {
        {"Create New Index file", [] { create_new_index_file(); }},
        {"Rebuild Data file", [] { rebuild_data_file_action(); }},
        {"Reorder Tray",
         [] {
             std::snprintf(field_buffers.disktray, sizeof field_buffers.disktray, "2");
             reorder_tray();
         }},
    };
    // A full disk from the n-th write on, or the n-th rename refused.
    enum Fault { FullDisk, FailedRename };
    for (const Utility& utility : utilities) {
        for (Fault fault : {FullDisk, FailedRename}) {
            bool fault_hit = true;
            for (long n = 1; fault_hit; ++n) {
                SCOPED_TRACE(std::string(utility.what) +
                             (fault == FullDisk ? ", disk full at write " : ", rename ") + std::to_string(n));
                db_destroy(catalog_name);
                ASSERT_EQ(create_catalog(), 0);
                add_records(catalogue);
                auto plan = std::make_shared<FaultPlan>();
                (fault == FullDisk ? plan->fail_write_from : plan->fail_rename) = n;
                dos_wrap_drive('D', faulty_drive_wrapper(plan));
                headless_keys(YES_TO_ALL);
                utility.run();
                headless_discard_keys();
                fault_hit = plan->refused > 0;
                // The disk works again; the next start finishes what was left.
                plan->fail_write_from = 0;
                plan->fail_rename = 0;
                headless_keys(YES_TO_ALL);
                finish_interrupted_maintenance();
                headless_discard_keys();

                std::string faults;
                std::vector<std::string> found = contents(&faults);
                EXPECT_EQ(faults, "");
                if (utility.what == std::string("Reorder Tray") && found == reordered) continue;
                EXPECT_EQ(found, as_made);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
