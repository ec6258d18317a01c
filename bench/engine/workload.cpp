// The catalogue the benchmark builds: diskettes in trays of 40, a quarter
// catalogued in summary (a header record alone), the rest in detail (a
// header record followed by one file record per directory entry), with the
// texts cataloguing would store.
#include "bench/engine/workload.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace bench {

// Requires body to hold exactly FIELD_COUNT texts, each ending in a NUL, as record_of builds it.
// For a body "7\0" "3\0"..., field 0 starts at offset 0 and field 1 at offset 2. The pointers stay
// valid only while body is unchanged.
std::array<const char*, FIELD_COUNT + 1> Record::fields() const {
    std::array<const char*, FIELD_COUNT + 1> list{};
    const char* at = body.data();
    for (int i = 0; i < FIELD_COUNT; ++i) {
        list[i] = at;
        at += std::char_traits<char>::length(at) + 1;
    }
    list[FIELD_COUNT] = nullptr;
    return list;
}

std::array<const char*, 4> Key::list() const {
    std::array<const char*, 4> list{};
    // Only the first count slots are filled; the rest stay null from value initialization, so slot
    // 3 always ends the list.
    for (int i = 0; i < count; ++i) list[i] = values[i].c_str();
    return list;
}

// Mixes every byte into the hash by an exclusive-or followed by a multiplication, reading lengths
// rather than NULs so that SQLite's column texts can be passed as they are.
uint64_t record_digest(const char* const* fields, const int* lengths) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < FIELD_COUNT; ++i) {
        for (int j = 0; j < lengths[i]; ++j) h = (h ^ static_cast<uint8_t>(fields[i][j])) * 1099511628211ull;
        // Mixing in a marker at the end of each field separates the field boundaries, so fields
        // "ab","c" and "a","bc" give different digests.
        h = (h ^ 0xFFu) * 1099511628211ull;  // field boundary
    }
    return h;
}

namespace {

// splitmix64: a small generator whose sequence is fixed by its seed.
class Random {
  public:
    // The whole sequence follows from the seed, so the same seed always gives the same workload.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be above zero, since the draw is taken modulo n.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: between(3, 25) gives 3 through 25.
    int between(int low, int high) { return low + below(high - low + 1); }
    // True for 0 to percent-1 of the 100 possible draws, so chance(75) is true in 75 of them.
    bool chance(int percent) { return below(100) < percent; }
    template <size_t N>
    const char* pick(const char* const (&list)[N]) {
        return list[below(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

const char* const CATEGORIES[] = {"Utilities",   "Games",   "Word Proc",   "Spreadsheet", "Database",
                                  "Graphics",    "Comms",   "Programming", "Education",   "Music",
                                  "Business",    "Finance", "Shareware",   "Backup",      "System",
                                  "Desktop Pub", "Science", "Hobby"};
const char* const SUBJECTS[] = {
    "DOS Tools", "Adventure", "Arcade",    "Letters",    "Accounting", "Compilers", "Fonts",     "Modem",
    "BBS Lists", "Tutorials", "Printing",  "Disk Tools", "Clip Art",   "Tax",       "Payroll",   "Virus Scan",
    "Menus",     "Editors",   "Astronomy", "Recipes",    "Genealogy",  "Chess",     "Statistics"};
const char* const TITLE_WORDS[] = {
    "Norton", "PC",   "Turbo", "Power",   "Disk",  "Quick", "Super",  "Master", "Pascal",  "Basic",
    "Word",   "Star", "Tools", "Utility", "Games", "Pack",  "Plus",   "Backup", "Library", "Deluxe",
    "Writer", "Calc", "Paint", "Draw",    "Term",  "Mail",  "Ledger", "Chess",  "Space",   "Castle",
    "Sound",  "Font", "Menu",  "Shell",   "Scan",  "Data",  "File",   "Manager"};
const char* const COMMENT_WORDS[] = {
    "copy",   "of",      "original", "master",  "backup", "needs",  "DOS",    "3.3",   "hard",
    "disk",   "install", "first",    "run",     "setup",  "from",   "the",    "club",  "library",
    "latest", "version", "see",      "README",  "manual", "in",     "binder", "works", "with",
    "CGA",    "EGA",     "printer",  "drivers", "serial", "number", "on",     "label"};
const char* const NAME_PARTS[] = {"AUTO", "CONF", "INST", "SET",  "UP",  "READ", "PRN",  "DRV",
                                  "UTIL", "GAME", "TERM", "MAIL", "WP",  "CALC", "DB",   "EDIT",
                                  "VIEW", "LIST", "SORT", "SCAN", "PAK", "ZIP",  "FONT", "MENU",
                                  "DSK",  "FMT",  "CHK",  "BAK",  "LOG", "HELP"};
// "EXE" appears twice and is picked twice as often; the empty entry gives a name without an
// extension.
const char* const EXTENSIONS[] = {"COM", "EXE", "EXE", "BAT", "TXT", "DOC", "DAT", "BAS", "C",   "PAS", "ASM",
                                  "OVL", "SYS", "ZIP", "ARC", "HLP", "CFG", "INI", "FON", "PIC", "BIN", ""};
const char* const COMMON_FILES[] = {"README.TXT",  "INSTALL.EXE", "READ.ME",   "INSTALL.BAT",
                                    "FILE_ID.DIZ", "SETUP.EXE",   "ORDER.FRM", "LICENSE.DOC"};

// Draws up to count words and stops at the first one that would push the text past limit, counting
// the joining space. With limit 24 and text "Norton Turbo" (12 characters), adding "Library" gives
// 12 + 1 + 7 = 20, which fits.
std::string words(Random& random, const char* const* list, int list_size, int limit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string word = list[random.below(list_size)];
        if (text.size() + word.size() + (text.empty() ? 0 : 1) > static_cast<size_t>(limit)) break;
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::string title(Random& random) {
    // The words take at most 24 characters, and the longest tail, such as " Vol 40" or " 6.9",
    // fits the 16-byte buffer.
    std::string text = words(random, TITLE_WORDS, std::size(TITLE_WORDS), 24, random.between(1, 3));
    char tail[16];
    switch (random.below(3)) {
        case 0:
            std::snprintf(tail, sizeof tail, " %d.%d", random.between(1, 6), random.below(10));
            break;
        case 1:
            std::snprintf(tail, sizeof tail, " Disk %d", random.between(1, 12));
            break;
        default:
            std::snprintf(tail, sizeof tail, " Vol %d", random.between(1, 40));
    }
    return text + tail;
}

std::string comment(Random& random, int limit) {
    return words(random, COMMENT_WORDS, std::size(COMMENT_WORDS), limit, random.between(2, 12));
}

std::string file_name(Random& random) {
    // 12 of 100 names are a common file name. Otherwise the parts are cut to 8 characters, for
    // example "INST" + "CONF" + "42" gives "INSTCONF"; an empty extension leaves no dot.
    if (random.chance(12)) return random.pick(COMMON_FILES);
    std::string name = random.pick(NAME_PARTS);
    if (random.chance(60)) name += random.pick(NAME_PARTS);
    if (random.chance(40)) name += std::to_string(random.below(100));
    if (name.size() > 8) name.resize(8);
    std::string extension = random.pick(EXTENSIONS);
    return extension.empty() ? name : name + "." + extension;
}

std::string two_digits(int n) {
    char text[8];
    // Zero-pads to two digits, so 7 gives "07"; a value of 100 or more would give more digits.
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Gives month/day/year, for example 3, 9, 91 gives "03/09/91".
std::string date_text(int month, int day, int year) {
    return two_digits(month) + "/" + two_digits(day) + "/" + two_digits(year);
}

std::string upper(std::string text) {
    // Changes ASCII letters only; other bytes pass through unchanged.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Writes each field followed by a NUL, the layout that Record::fields reads back.
Record record_of(const std::array<std::string, FIELD_COUNT>& fields) {
    Record record;
    for (const std::string& field : fields) {
        record.body += field;
        record.body += '\0';
    }
    return record;
}

Key key_of(std::initializer_list<std::string> values) {
    Key key;
    // Takes at most three values, the size of Key::values.
    for (const std::string& value : values) key.values[key.count++] = value;
    return key;
}

struct Diskette {
    std::string diskno, tray;
    int files = 0;
};

}  // namespace

// Every draw comes from one Random in a fixed order, so adding or moving a single draw changes
// every value after it.
Workload make_workload(long record_count, uint64_t seed) {
    Random random(seed);
    Workload w;
    std::vector<Diskette> diskettes;
    std::vector<size_t> header_of;  // record number of each diskette's header
    w.records.reserve(static_cast<size_t>(record_count));
    int number = 0;
    while (static_cast<long>(w.records.size()) < record_count) {
        Diskette d;
        // Numbers diskettes 1 to 40 within a tray, then moves to the next tray: diskette number 41
        // becomes diskno 2 in tray 2.
        d.diskno = std::to_string(number % 40 + 1);
        d.tray = std::to_string(number / 40 + 1);
        ++number;
        bool detail = random.chance(75);
        // room is what remains after this diskette's header. With record_count 100 and 95 records
        // stored, room is 4, so at most 4 file records follow; at room 0 the diskette gets none
        // even when detail was drawn.
        long room = record_count - static_cast<long>(w.records.size()) - 1;
        int files = detail ? static_cast<int>(std::min<long>(random.between(3, 25), room)) : 0;
        bool labelled = random.chance(70);
        int month = random.between(1, 12), day = random.between(1, 28), year = random.between(84, 92);
        int directories = random.below(4);
        long used = 0;

        std::array<std::string, FIELD_COUNT> header{};
        std::vector<std::array<std::string, FIELD_COUNT>> entries;
        std::set<std::string> names;
        for (int i = 0; i < files; ++i) {
            std::array<std::string, FIELD_COUNT> f{};
            f[0] = d.diskno;
            f[1] = d.tray;
            // The first `directories` entries are directories; when a diskette has fewer files
            // than that, all of its entries are directories.
            bool directory = i < directories;
            std::string name;
            // Draws again until the name is new on this diskette; a directory drops its extension,
            // so "SETUP.EXE" becomes "SETUP".
            do {
                name = file_name(random);
                if (directory) name = name.substr(0, name.find('.'));
            } while (!names.insert(name).second);
            f[13] = name;
            f[14] = directory ? "Directory" : "File";
            f[15] = date_text(random.between(1, 12), random.between(1, 28), random.between(82, 92));
            int hour = random.between(1, 12);
            f[16] =
                two_digits(hour) + ":" + two_digits(random.below(60)) + (random.chance(50) ? " am" : " pm");
            long size = random.between(100, 120000);
            char digits[16];
            // Sizes are stored as eight zero-padded digits, for example 4521 gives "00004521";
            // directories store "<DIR>" and add nothing to used.
            std::snprintf(digits, sizeof digits, "%08ld", size);
            f[17] = directory ? "<DIR>" : digits;
            if (!directory) used += size;
            f[18] = random.chance(10) ? "*" : "";
            f[19] = random.chance(3) ? "*" : "";
            f[20] = random.chance(2) ? "*" : "";
            f[21] = random.chance(60) ? "*" : "";
            f[24] = random.chance(15) ? comment(random, 55) : "";
            // File records mark only the record type; the header mark in field 25 is left empty
            // and is set on the header alone.
            f[26] = "R";
            entries.push_back(f);
        }
        header[0] = d.diskno;
        header[1] = d.tray;
        header[2] = title(random);
        header[3] = random.pick(CATEGORIES);
        header[4] = random.pick(SUBJECTS);
        if (labelled) {
            header[5] = two_digits(month);
            header[6] = two_digits(day);
            header[7] = two_digits(year);
            header[8] = upper(random.pick(NAME_PARTS)) + "_" + std::to_string(random.below(1000));
        } else {
            header[8] = "NO LABEL";
        }
        // Files 10 with directories 3 gives "7" files and "3" directories; files 2 with
        // directories 3 gives "0" and "2".
        header[9] = std::to_string(files - std::min(files, directories));
        header[10] = std::to_string(std::min(files, directories));
        header[11] = std::to_string(used);
        // Since used % 362496 lies between 0 and 362495, the value lies between 1 and 362496.
        header[12] = std::to_string(std::max(0L, 362496 - used % 362496));
        header[22] = date_text(random.between(1, 12), random.between(1, 28), random.between(88, 92));
        header[23] = random.chance(60) ? comment(random, 55) : "";
        header[25] = "H";
        header[26] = detail ? "D" : "S";

        // The header's index is taken before it is pushed, so it names the header itself, which
        // the file records follow.
        header_of.push_back(w.records.size());
        w.records.push_back(record_of(header));
        for (const auto& entry : entries) w.records.push_back(record_of(entry));
        d.files = files;
        diskettes.push_back(d);
    }

    // Exact finds: a tenth of the records per index, of existing keys.
    long finds = std::max(1L, record_count / 10);
    for (long i = 0; i < finds; ++i) {
        const Diskette& d = diskettes[random.below(static_cast<int>(diskettes.size()))];
        // Lower-case "h" against the stored "H" (and the case changes below) are found only by a
        // case-insensitive comparison.
        w.finds_idex1.push_back(key_of({d.diskno, d.tray, "h"}));
        const Record* record;
        // Draws records until it lands on one of type "R", so the workload must contain at least
        // one file record.
        do {
            record = &w.records[random.below(static_cast<int>(w.records.size()))];
        } while (record->fields()[F_REC_TYPE] != std::string("R"));
        w.finds_idex4.push_back(key_of({lower(record->fields()[F_FILENAME]), "r"}));
        const Record& header = w.records[header_of[random.below(static_cast<int>(header_of.size()))]];
        // Titles can repeat across diskettes, so a key may match more than one header; one match
        // is enough.
        w.finds_idex3.push_back(key_of({upper(header.fields()[F_DISKTITLE]), "h"}));
    }

    // Updates: a tenth of the records, half headers (new title, category,
    // subject and label comment) and half the first file record of a
    // diskette (a new comment); no diskette is chosen twice for either.
    std::vector<int> order(diskettes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Swaps each position from the last down to the second with a random position at or before it.
    // Each call reshuffles the current order, so each list gets its own sequence of diskettes.
    auto shuffle = [&]() {
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[random.below(static_cast<int>(i))]);
    };
    // Header and file updates each get a twentieth of the records, at least one each, so together
    // they make the tenth.
    long updates = std::max(1L, record_count / 20);
    shuffle();
    // order is a permutation, so no diskette appears twice; the loop also stops when the diskettes
    // run out.
    for (size_t i = 0; i < order.size() && static_cast<long>(w.header_updates.size()) < updates; ++i) {
        const Diskette& d = diskettes[order[i]];
        w.header_updates.push_back(HeaderUpdate{key_of({d.diskno, d.tray, "H"}), title(random),
                                                random.pick(CATEGORIES), random.pick(SUBJECTS),
                                                comment(random, 55)});
    }
    shuffle();
    for (size_t i = 0; i < order.size() && static_cast<long>(w.file_updates.size()) < updates; ++i) {
        const Diskette& d = diskettes[order[i]];
        // Diskettes without file records are skipped, so there may be fewer file updates than
        // updates.
        if (d.files == 0) continue;
        w.file_updates.push_back(FileUpdate{key_of({d.diskno, d.tray, "R"}), comment(random, 55)});
    }

    // Deletes: whole diskettes until a tenth of the records are gone.
    shuffle();
    // Whole diskettes are taken until the target is reached, so the count may pass it: with a
    // target of 100 and 95 records gone, a diskette of 20 records brings the count to 115.
    for (size_t i = 0; i < order.size() && w.deleted_records < record_count / 10; ++i) {
        const Diskette& d = diskettes[order[i]];
        w.deletes.push_back(key_of({d.diskno, d.tray}));
        w.deleted_records += 1 + d.files;
    }
    return w;
}

}  // namespace bench
