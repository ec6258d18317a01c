// How features reach the catalogue: make sure it exists (offering to create
// it), open it with its index handles, and create it.
#include <cstring>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "engine/db.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

ColourRecord offer_colours;
BorderRecord offer_border;
ShadowRecord offer_shadow;

// The offer window is 56 x 7 with a shadow and a border: a line centred in it
// stays inside the frame up to 52 characters. A catalogue name too long for
// its line is shown by its end (the last `room` characters), so the line
// still names the real file.
constexpr int OFFER_LINE = 52;

const char* name_tail(int room) {
    size_t length = std::strlen(catalog_name);
    return length > static_cast<size_t>(room) ? catalog_name + (length - room) : catalog_name;
}

void close_offer(Window** w, bool clear) {
    if (clear) win_fill(*w, nullptr, -1, -1, ' ');
    win_hide(*w);
    win_destroy(w);
}

}  // namespace

int ensure_catalog_exists() {
    if (hold_catalog_lock() != 0) return -1;
    Database* db = db_open(catalog_name);
    if (db) {
        db_close(db);
        return 0;
    }
    // Only a catalogue that is not there is offered for creation: creating
    // over a data file that exists but cannot be read would empty it.
    if (db_error != DBE_NOT_FOUND) {
        report_engine_error();
        return -1;
    }
    if (report_unwritable_catalogue() != 0) return -1;
    return offer_create_catalog();
}

int open_catalog() {
    catalog_db = nullptr;
    Database* db = open_catalog_database();
    if (!db) return -1;
    if (open_catalog_indexes(db) == 0) {
        catalog_db = db;
        return 0;
    }
    report_engine_error();
    db_close(db);
    return -1;
}

int open_catalog_indexes(Database* db) {
    struct Lookup {
        const char* name;
        Index** handle;
    };
    static const Lookup ORDER[] = {
        {"Idex5", &idex5},   {"Idex3", &idex3}, {"Idex2", &idex2},   {"Idex8", &idex8},
        {"Idex7a", &idex7a}, {"Idex7", &idex7}, {"Idex6a", &idex6a}, {"Idex6", &idex6},
        {"Idex1a", &idex1a}, {"Idex1", &idex1}, {"Idex4", &idex4},
    };
    for (const Lookup& lookup : ORDER) {
        *lookup.handle = db_index(db, lookup.name);
        if (!*lookup.handle) return -1;
    }
    return 0;
}

int offer_create_catalog() {
    beep();
    Window* w = nullptr;
    if (win_create(&w, 56, 7) < 1) {
        beep();
        show_status_message("OUT OF MEMORY ... Press any key ");
        return -1;
    }
    win_shadow(w, &offer_shadow, 3, clr_black, 219);
    win_border(w, &offer_border, 'd', 'd', clr_black, clr_white);
    win_fill(w, &offer_colours, clr_black, clr_white, ' ');
    win_printf(w, -1, 2, clr_black, clr_white, "%s.db does not exist.",
               name_tail(OFFER_LINE - static_cast<int>(std::strlen(".db does not exist."))));
    win_put_text(w, -1, 3, clr_black, clr_white, "Do you wish to create? <Y/N>");
    win_show(w, 40 - w->width / 2, 7, 1);
    for (;;) {
        int key = get_key();
        if (key == 'N' || key == 'n') {
            close_offer(&w, true);
            return -1;
        }
        if (key == 'Y' || key == 'y') break;
        beep();
    }
    win_fill(w, nullptr, -1, -1, ' ');
    win_printf(w, -1, 2, clr_black, clr_white, "Creating %s Please wait ...",
               name_tail(OFFER_LINE - static_cast<int>(std::strlen("Creating  Please wait ..."))));
    if (create_catalog() != 0) {
        report_engine_error();
        close_offer(&w, true);
        return -1;
    }
    close_offer(&w, false);
    return 0;
}

int create_catalog() {
    size_t length = std::strlen(data_path);
    if (length == 0 || data_path[length - 1] != ':') {
        if (make_path(data_path) == -1) return -1;
    }
    Database* db = db_create(catalog_name, 0, catalog_field_names);
    if (!db) {
        report_engine_error();
        return -1;
    }
    int result = create_catalog_indexes(db);
    if (result != 0) report_engine_error();
    db_close(db);
    return result;
}

int create_catalog_indexes(Database* db) {
    for (int i = 0; i < CATALOG_INDEX_COUNT; ++i) {
        show_index_progress(i + 1);
        if (db_create_index(db, catalog_indexes[i].name, catalog_indexes[i].key_fields) != 1) return -1;
    }
    return 0;
}
