// What a data-file rebuild cut short leaves behind, by which of the three
// databases are there (the catalogue, its copy "kestle1", the old catalogue
// kept as "kestle2"):
//   catalogue, copy          the copy was unfinished or not yet accepted:
//                            offered for removal (never overwritten)
//   copy, kept, no catalogue the copy was complete: it takes its place
//   catalogue, kept          the copy is in place: the old one goes
//   copy or kept alone       offered as the catalogue
// A complete rebuild finishes with the indexes built anew.
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/notices.h"
#include "app/maintenance/maintenance.h"
#include "engine/db.h"
#include "platform/dos/dos.h"

namespace {

bool rename_database(std::string from, char* to) {
    if (db_rename(from.data(), to) == 1) return true;
    report_engine_error();
    return false;
}

}  // namespace

RebuildNames::RebuildNames()
    : copy(std::string(data_path) + "\\kestle1"), kept(std::string(data_path) + "\\kestle2") {}

bool database_exists(const char* name) {
    std::string data_file = std::string(name) + ".db";
    uint16_t attributes = 0;
    return dos_get_attributes(data_file.c_str(), &attributes) == DOSERR_NONE;
}

void finish_interrupted_rebuild() {
    RebuildNames names;
    bool catalogue = database_exists(catalog_name);
    bool copy = database_exists(names.copy.c_str());
    bool kept = database_exists(names.kept.c_str());
    if (!copy && !kept) return;
    if (!catalogue && copy && kept) {
        if (!rename_database(names.copy, catalog_name)) return;
        db_destroy(names.kept.data());
        show_notice("A Rebuild Data file was cut short, its copy made.",
                    "The copy is now your catalogue; indexes follow.", "Press any key ...");
        rebuild_indexes();
        return;
    }
    if (catalogue && kept) {
        db_destroy(names.kept.data());
        show_notice("A Rebuild Data file was cut short at its very end.",
                    "Your catalogue is the new copy; the old one goes.", "Press any key ...");
        rebuild_indexes();
    }
    if (!catalogue) {
        const std::string& found = copy ? names.copy : names.kept;
        std::string line = found + " holds a copy of your catalogue.";
        if (ask_notice("Your catalogue is missing after a Rebuild Data file.", line.c_str(),
                       "Make it your catalogue? <Y/N>") &&
            rename_database(found, catalog_name))
            rebuild_indexes();
        return;
    }
    if (copy) {
        if (ask_notice("A Rebuild Data file was cut short; your catalogue",
                       "is as it was before it. It left a copy unfinished.",
                       "Remove the unfinished copy? <Y/N>"))
            db_destroy(names.copy.data());
    }
}

void finish_interrupted_maintenance() {
    finish_interrupted_rebuild();
    finish_interrupted_reorder();
}
