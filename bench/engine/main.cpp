// bench_engine: our database engine against SQLite on the catalogue's
// workload, phase by phase, at equal cache (22 blocks of 512 bytes against
// a 22-page cache of 512-byte pages) and at a generous cache (4,096 each).
//
//   bench_engine [--records N] [--seed S] [--runs R] [--cache equal|generous|both] [--dir DIR]
//
// Each of the R runs (default 5) builds both sides afresh and runs every
// phase on each, ours first. Per phase: the median wall-clock seconds of
// each side over the runs, the median of the runs' ratios (ours divided by
// SQLite's: below 1 we are faster) and their spread (lowest and highest);
// then, from the last run, what each side asked of the kernel, from
// /proc/self/io: "rchar"/"syscr", the bytes and number of read calls, and
// "wchar"/"syscw", the bytes and number of write calls (page-cache traffic,
// no fsync on either side; SQLite's temporary sort files included); and the
// memory each side held beyond its cache: the most it held during the phase
// above what it held at the phase's start (ours: every operator new, the
// data file's read window and the keys of an index fill included, the pool
// made at db_init not; SQLite: sqlite3_memory_highwater, its page cache
// included where it fills during the phase).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/engine/side.h"
#include "bench/engine/workload.h"

namespace bench {

// Writes the message to stderr, prefixed with the program name, and exits with status 1. Bad
// options and every engine failure end the whole benchmark here, before any table row is printed.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_engine: %s\n", what.c_str());
    std::exit(1);
}

// directory_iterator does not recurse, so only regular files directly in dir are summed. A missing
// dir makes the iteration throw.
int64_t Side::bytes_in(const std::string& dir) {
    int64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) total += static_cast<int64_t>(entry.file_size());
    return total;
}

namespace {

// The counters are cumulative for the whole process; measure subtracts a snapshot taken before a
// phase from one taken after it.
struct Io {
    long long read = 0;     // rchar
    long long reads = 0;    // syscr
    long long written = 0;  // wchar
    long long writes = 0;   // syscw
};

// Each line of /proc/self/io reads as a "name: value" pair, because the name token keeps its
// colon. Other names are read and ignored. If the file cannot be opened, every counter stays 0, so
// each delta is 0.
Io read_io() {
    std::ifstream in("/proc/self/io");
    Io io;
    std::string name;
    long long value = 0;
    while (in >> name >> value) {
        if (name == "rchar:") io.read = value;
        if (name == "syscr:") io.reads = value;
        if (name == "wchar:") io.written = value;
        if (name == "syscw:") io.writes = value;
    }
    return io;
}

// Holds one side's figures for one phase. In run it also serves as a per-run total, where seconds
// and I/O are summed and memory is the largest value of any phase.
struct Measure {
    double seconds = 0;
    Io io;
    long long memory = 0;  // bytes held beyond the start of the phase
    Outcome outcome;
};

Measure measure(Side& side, const std::function<Outcome()>& phase) {
    // Flushing first keeps buffered table output from being written inside the phase and counted
    // in its wchar and syscw.
    std::fflush(stdout);
    side.memory_start();
    Io before = read_io();
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = phase();
    auto end = std::chrono::steady_clock::now();
    Io after = read_io();
    return Measure{std::chrono::duration<double>(end - start).count(),
                   Io{after.read - before.read, after.reads - before.reads, after.written - before.written,
                      after.writes - before.writes},
                   side.memory_beyond(), outcome};
}

// Uses decimal megabytes with one decimal: 1,234,567 bytes gives "1.2 MB".
std::string megabytes(long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// Puts a comma before each position whose remaining digit count is a multiple of three: 1234567
// gives "1,234,567".
std::string count(long long n) {
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// Takes its argument by value, so sorting leaves the caller's vector alone. For an even count it
// averages the two middle values: {1, 3, 2, 4} gives 2.5. parse requires at least one run, so the
// vectors are never empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rounds up to whole kilobytes: 1 byte and 1024 bytes both give "1 KB", 1025 bytes gives "2 KB",
// and 0 gives "0 KB".
std::string kilobytes(long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld KB", (bytes + 1023) / 1024);
    return text;
}

std::string traffic(long long bytes, long long calls) {
    return megabytes(bytes) + " (" + count(calls) + ")";
}

// One phase over all runs: seconds[side][run] and the last run's measures.
void print_row(const char* name, const std::vector<Measure>& ours, const std::vector<Measure>& peer) {
    // The ratio is taken per run, and then the median of those ratios is used, not the ratio of
    // the medians. Ratios 0.5, 2.0 and 1.0 give 1.0, printed with a spread of 0.50-2.00.
    std::vector<double> a, b, ratios;
    for (size_t i = 0; i < ours.size(); ++i) {
        a.push_back(ours[i].seconds);
        b.push_back(peer[i].seconds);
        ratios.push_back(ours[i].seconds / peer[i].seconds);
    }
    // The I/O and memory columns come from the last run alone. run pushes one Measure per side per
    // phase, so both vectors are the same length.
    const Measure& x = ours.back();
    const Measure& y = peer.back();
    std::printf("%-8s %7.3f %7.3f %6.2f %5.2f-%-5.2f %20s %20s %20s %20s %9s %9s\n", name, median(a),
                median(b), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), traffic(x.io.read, x.io.reads).c_str(),
                traffic(y.io.read, y.io.reads).c_str(), traffic(x.io.written, x.io.writes).c_str(),
                traffic(y.io.written, y.io.writes).c_str(), kilobytes(x.memory).c_str(),
                kilobytes(y.memory).c_str());
}

// Each cache entry pairs a row label with the block count that goes to both sides. The equal
// setting comes first, so it is printed first.
struct Options {
    long records = 100000;
    int runs = 5;
    uint64_t seed = 1987;
    std::vector<std::pair<std::string, int>> caches = {{"equal cache", 22}, {"generous cache", 4096}};
    std::string dir;
};

// The value lambda consumes the following argument and advances i, so the loop does not treat that
// value as an option. A non-numeric --records or --runs parses as 0 and is rejected by the range
// checks, while a non-numeric --seed becomes 0. --cache equal keeps only the first entry; generous
// drops it.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--records") {
            options.records = std::atol(value().c_str());
            if (options.records < 100) die("--records wants at least 100");
        } else if (arg == "--seed") {
            options.seed = std::strtoull(value().c_str(), nullptr, 10);
        } else if (arg == "--runs") {
            options.runs = std::atoi(value().c_str());
            if (options.runs < 1) die("--runs wants at least 1");
        } else if (arg == "--cache") {
            std::string which = value();
            if (which == "equal")
                options.caches.resize(1);
            else if (which == "generous")
                options.caches.erase(options.caches.begin());
            else if (which != "both")
                die("--cache wants equal, generous or both");
        } else if (arg == "--dir") {
            options.dir = value();
        } else {
            die("usage: bench_engine [--records N] [--seed S] [--runs R] [--cache equal|generous|both] "
                "[--dir DIR]");
        }
    }
    return options;
}

// Holds a pointer to a Side member, so one table drives both sides through the same phases in the
// same order.
struct Phase {
    const char* name;
    Outcome (Side::*run)(const Workload&);
};
const Phase phases[] = {{"add", &Side::add},       {"find", &Side::find},     {"walk", &Side::walk},
                        {"update", &Side::update}, {"delete", &Side::remove}, {"rebuild", &Side::rebuild}};
// Six phases. Slot PHASE_COUNT of the per-phase vectors in run holds each run's totals.
constexpr int PHASE_COUNT = sizeof phases / sizeof phases[0];

void run(const Workload& w, const std::string& label, int cache, int runs, const std::string& base) {
    std::string ours_dir = base + "/ours", peer_dir = base + "/sqlite";
    std::printf(
        "\n%s: %d blocks of 512 bytes (ours: db_init(%d, 512); SQLite: page_size 512, cache_size %d), "
        "%d runs\n",
        label.c_str(), cache, cache, cache, runs);
    std::printf("%-8s %7s %7s %6s %11s %20s %20s %20s %20s %9s %9s\n", "", "ours s", "SQLite", "ratio",
                "spread", "ours read (calls)", "SQLite read (calls)", "ours written", "SQLite written",
                "ours mem", "SQL mem");
    std::printf("%-8s %7s %7s %6s %11s %20s %20s %20s %20s %9s %9s\n", "phase", "median", "median", "median",
                "of ratios", "", "", "(calls)", "(calls)", "beyond", "beyond");

    // ours_runs[p][r] is phase p of run r, and the extra last row collects the per-run totals.
    std::vector<std::vector<Measure>> ours_runs(PHASE_COUNT + 1), peer_runs(PHASE_COUNT + 1);
    std::vector<std::string> disagreements;
    Digest da, db;
    int64_t ours_bytes = 0, peer_bytes = 0;
    // Every run deletes both directories and builds new sides, so each run starts from empty
    // files. Within a run the phases share one database: find, walk and update see what add
    // stored, and rebuild sees what delete left.
    for (int r = 0; r < runs; ++r) {
        std::filesystem::remove_all(ours_dir);
        std::filesystem::remove_all(peer_dir);
        std::filesystem::create_directories(ours_dir);
        std::filesystem::create_directories(peer_dir);
        auto ours = make_our_side(ours_dir, cache);
        auto peer = make_sqlite_side(peer_dir, cache);
        ours->create();
        peer->create();
        Measure all_ours, all_peer;
        for (int p = 0; p < PHASE_COUNT; ++p) {
            const Phase& phase = phases[p];
            Measure a = measure(*ours, [&] { return ((*ours).*phase.run)(w); });
            Measure b = measure(*peer, [&] { return ((*peer).*phase.run)(w); });
            ours_runs[p].push_back(a);
            peer_runs[p].push_back(b);
            // For the totals, seconds and I/O are summed over the phases, while memory keeps the
            // highest single phase.
            for (auto [total, m] : {std::pair{&all_ours, &a}, std::pair{&all_peer, &b}}) {
                total->seconds += m->seconds;
                total->io.read += m->io.read;
                total->io.reads += m->io.reads;
                total->io.written += m->io.written;
                total->io.writes += m->io.writes;
                total->memory = std::max(total->memory, m->memory);
            }
            // Outcome equality compares the records met and field bytes read. A mismatch is
            // recorded rather than ending the program, so every run still finishes.
            if (!(a.outcome == b.outcome))
                disagreements.push_back("run " + std::to_string(r + 1) + ", " + phase.name + ": ours met " +
                                        count(a.outcome.records) + " records, " + count(a.outcome.bytes) +
                                        " field bytes; SQLite " + count(b.outcome.records) + ", " +
                                        count(b.outcome.bytes));
        }
        ours_runs[PHASE_COUNT].push_back(all_ours);
        peer_runs[PHASE_COUNT].push_back(all_peer);
        // Each run overwrites the file sizes and digests, so the summary reports the last run.
        // Content mismatches, however, are collected for every run.
        ours_bytes = ours->file_bytes();
        peer_bytes = peer->file_bytes();
        da = ours->digest();
        db = peer->digest();
        if (!(da == db))
            disagreements.push_back("run " + std::to_string(r + 1) + ", final contents: ours " +
                                    count(da.records) + " records, SQLite " + count(db.records) +
                                    (da.sum == db.sum ? "" : ", digests differ"));
    }
    // Prints the six phase rows first, then the total row built from the extra slot.
    for (int p = 0; p < PHASE_COUNT; ++p) print_row(phases[p].name, ours_runs[p], peer_runs[p]);
    print_row("total", ours_runs[PHASE_COUNT], peer_runs[PHASE_COUNT]);
    std::printf("files at the end: ours %s (.DB + .IDX), SQLite %s\n", megabytes(ours_bytes).c_str(),
                megabytes(peer_bytes).c_str());
    if (disagreements.empty()) {
        std::printf(
            "both sides met the same records in every phase of every run and hold the same %s records\n",
            count(da.records).c_str());
    } else {
        for (const std::string& d : disagreements) std::printf("DISAGREE %s\n", d.c_str());
    }
}

}  // namespace

}  // namespace bench

// Without --dir, a directory made by mkdtemp under the system temporary directory is used and
// removed at the end. A directory given with --dir is kept.
int main(int argc, char** argv) {
    using namespace bench;
    Options options = parse(argc, argv);
    std::string base = options.dir;
    bool temporary = base.empty();
    if (temporary) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestle-bench-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so the pattern goes into a writable,
        // NUL-terminated buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) die("cannot make a temporary directory");
        base = buffer.data();
    }
    // The base path is made absolute, so the side directories built from it do not depend on the
    // working directory.
    base = std::filesystem::absolute(base).string();
    std::filesystem::create_directories(base);

    auto start = std::chrono::steady_clock::now();
    // The workload is built once and timed separately. The same records and keys then serve every
    // run and cache setting.
    Workload w = make_workload(options.records, options.seed);
    double made = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t headers = 0;
    // A record counts as a diskette header when the first character of its header field is 'H';
    // every other record counts as a file record.
    for (const Record& r : w.records) headers += r.fields()[F_HEADER][0] == 'H';
    std::printf("workload: %s records (%s diskette headers, %s file records), seed %llu, made in %.2f s\n",
                count(static_cast<long long>(w.records.size())).c_str(), count(headers).c_str(),
                count(w.records.size() - headers).c_str(), static_cast<unsigned long long>(options.seed),
                made);
    std::printf("  find: %s exact finds each through Idex1, Idex4 and Idex3, each record read\n",
                count(w.finds_idex1.size()).c_str());
    std::printf("  walk: every record through each of the 11 indexes, each record read\n");
    std::printf("  update: %s headers (title, category, subject, comment) and %s file records (comment)\n",
                count(w.header_updates.size()).c_str(), count(w.file_updates.size()).c_str());
    std::printf("  delete: %s diskettes with their file records (%s records)\n",
                count(w.deletes.size()).c_str(), count(w.deleted_records).c_str());
    std::printf(
        "  rebuild: ours db_create_index_file + 11 x db_create_index; SQLite DROP INDEX + CREATE INDEX "
        "x 11\n");
    std::printf("  files in %s\n", base.c_str());

    // Each cache setting gets its own table with all of its runs, in the order held in Options.
    for (const auto& [label, cache] : options.caches) run(w, label, cache, options.runs, base);
    if (temporary) std::filesystem::remove_all(base);
    return 0;
}
