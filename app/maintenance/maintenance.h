// The Database Utilities: rebuilding the indexes and the data file,
// re-ordering a tray, and creating or destroying the catalogue. Each works
// on the catalogue through the engine, opening and closing it itself; the
// catalogue is closed while the menus run.
#pragma once

// Empties the progress window and redraws the divider across its row 4.
void clear_progress_window();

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

// "Create NEW database" and "Destroy EXISTING database", behind the destroy
// warning and Ctrl-D.
void create_new_database_action();
void destroy_database_action();
