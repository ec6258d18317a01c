// The Database Utilities: rebuilding the indexes and the data file,
// re-ordering a tray, and creating or destroying the catalogue. Each works
// on the catalogue through the engine, opening and closing it itself; the
// catalogue is closed while the menus run.
//
// None of them can lose the catalogue when it is interrupted: a new index
// file is built beside the old one; a new data file ("kestle1") takes the
// catalogue's place only once complete, the old one kept as "kestle2" until
// then; a tray's diskettes are copied into "tmpdb" beside the catalogue
// before the catalogue changes, and a re-ordering cut short is finished from
// it. What an interrupted run leaves is dealt with at the next start.
//
// No file of this name: the header gathers app/maintenance/rebuild.cpp (index
// and data-file rebuilds), reorder_tray.cpp (re-ordering a tray and finishing
// one cut short), interrupted_work.cpp (what an interrupted run left, at
// start-up) and catalogue_actions.cpp (creating and destroying the catalogue).
#pragma once

#include <string>

// A new index file with all 11 indexes: 0, or -1 after the error was shown.
int rebuild_indexes();
// The catalogue copied record by record into "kestle1" beside it, then put
// in its place: 1 replaced, 0 the copy failed (the copy removed), -1 the
// catalogue is missing or the replacement failed.
int rebuild_data_file();
// "Create New Index file": rebuild_indexes with its windows and messages.
void create_new_index_file();
// "Rebuild Data file": the warning, rebuild_data_file, then rebuild_indexes.
int rebuild_data_file_action();

// "Reorder Tray": the tray prompt and the warning, then reorder_tray.
void reorder_tray_action();
// Renumbers the diskettes of the tray in `disktray` 1, 2, 3, ... in the
// order of their titles, their file records with them.
void reorder_tray();

// The databases of a data-file rebuild: the copy being made and the old
// catalogue kept while the copy moves into its place.
struct RebuildNames {
    std::string copy;  // data_path + "\\kestle1"
    std::string kept;  // data_path + "\\kestle2"
    RebuildNames();
};
// Whether the data file of the database `name` is there.
bool database_exists(const char* name);

// At start-up: what an interrupted rebuild or re-ordering left behind is
// finished, or offered back, with a notice.
void finish_interrupted_maintenance();
// A data-file rebuild cut short: finished when the copy was complete,
// otherwise the copy is offered for removal, or, with no catalogue left,
// offered as the catalogue.
void finish_interrupted_rebuild();
// A re-ordering cut short: rolled back while the catalogue was untouched,
// else finished from tmpdb.
void finish_interrupted_reorder();

// "Create NEW database" and "Destroy EXISTING database", behind the destroy
// warning and Ctrl-D.
void create_new_database_action();
void destroy_database_action();
