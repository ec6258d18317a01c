// bench_engine: our database engine against SQLite on the catalogue's
// workload, phase by phase, at equal cache (22 blocks of 512 bytes against
// a 22-page cache of 512-byte pages) and at a generous cache (4,096 each).
//
//   bench_engine [--records N] [--seed S] [--cache equal|generous|both] [--dir DIR]
//
// Per phase: the wall-clock seconds of each side, their ratio (ours divided
// by SQLite's: below 1 we are faster), and what each side handed to the
// kernel's write calls, from /proc/self/io: "wchar", the bytes passed to
// write()/pwrite() (page-cache writes, no fsync on either side; SQLite's
// temporary sort files included), and "syscw", the number of such calls;
// and "syscr", the number of read calls (blocks and records fetched from the
// kernel's page cache, which both sides leave warm).
#include <sys/stat.h>
#include <unistd.h>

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

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_engine: %s\n", what.c_str());
    std::exit(1);
}

int64_t Side::bytes_in(const std::string& dir) {
    int64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) total += static_cast<int64_t>(entry.file_size());
    return total;
}

namespace {

struct Io {
    long long written = 0;  // wchar
    long long writes = 0;   // syscw
    long long reads = 0;    // syscr
};

Io read_io() {
    std::ifstream in("/proc/self/io");
    Io io;
    std::string name;
    long long value = 0;
    while (in >> name >> value) {
        if (name == "wchar:") io.written = value;
        if (name == "syscw:") io.writes = value;
        if (name == "syscr:") io.reads = value;
    }
    return io;
}

struct Measure {
    double seconds = 0;
    Io io;
    Outcome outcome;
    void add(const Measure& m) {
        seconds += m.seconds;
        io.written += m.io.written;
        io.writes += m.io.writes;
        io.reads += m.io.reads;
    }
};

Measure measure(const std::function<Outcome()>& phase) {
    std::fflush(stdout);
    Io before = read_io();
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = phase();
    auto end = std::chrono::steady_clock::now();
    Io after = read_io();
    return Measure{
        std::chrono::duration<double>(end - start).count(),
        Io{after.written - before.written, after.writes - before.writes, after.reads - before.reads},
        outcome};
}

std::string megabytes(long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

std::string count(long long n) {
    std::string digits = std::to_string(n), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

void print_row(const char* name, const Measure& a, const Measure& b) {
    std::printf("%-9s %8.3f %8.3f %6.2f  %22s  %22s  %21s\n", name, a.seconds, b.seconds,
                a.seconds / b.seconds, (megabytes(a.io.written) + " (" + count(a.io.writes) + ")").c_str(),
                (megabytes(b.io.written) + " (" + count(b.io.writes) + ")").c_str(),
                (count(a.io.reads) + " / " + count(b.io.reads)).c_str());
}

struct Options {
    long records = 100000;
    uint64_t seed = 1987;
    std::vector<std::pair<std::string, int>> caches = {{"equal cache", 22}, {"generous cache", 4096}};
    std::string dir;
};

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
            die("usage: bench_engine [--records N] [--seed S] [--cache equal|generous|both] [--dir DIR]");
        }
    }
    return options;
}

void run(const Workload& w, const std::string& label, int cache, const std::string& base) {
    std::string ours_dir = base + "/ours", peer_dir = base + "/sqlite";
    std::filesystem::remove_all(ours_dir);
    std::filesystem::remove_all(peer_dir);
    std::filesystem::create_directories(ours_dir);
    std::filesystem::create_directories(peer_dir);

    std::printf(
        "\n%s: %d blocks of 512 bytes (ours: db_init(%d, 512); SQLite: page_size 512, cache_size %d)\n",
        label.c_str(), cache, cache, cache);
    std::printf("%-9s %8s %8s %6s  %22s  %22s  %21s\n", "phase", "ours s", "SQLite s", "ratio",
                "ours written (calls)", "SQLite written (calls)", "read calls ours/SQLite");

    auto ours = make_our_side(ours_dir, cache);
    auto peer = make_sqlite_side(peer_dir, cache);
    ours->create();
    peer->create();

    struct Phase {
        const char* name;
        Outcome (Side::*run)(const Workload&);
    };
    const Phase phases[] = {{"add", &Side::add},       {"find", &Side::find},
                            {"walk", &Side::walk},     {"update", &Side::update},
                            {"delete", &Side::remove}, {"rebuild", &Side::rebuild}};
    Measure all_ours, all_peer;
    std::vector<std::string> disagreements;
    for (const Phase& phase : phases) {
        Measure a = measure([&] { return ((*ours).*phase.run)(w); });
        Measure b = measure([&] { return ((*peer).*phase.run)(w); });
        print_row(phase.name, a, b);
        all_ours.add(a);
        all_peer.add(b);
        if (!(a.outcome == b.outcome))
            disagreements.push_back(std::string(phase.name) + ": ours met " + count(a.outcome.records) +
                                    " records, " + count(a.outcome.bytes) + " field bytes; SQLite " +
                                    count(b.outcome.records) + ", " + count(b.outcome.bytes));
    }
    print_row("total", all_ours, all_peer);
    std::printf("files at the end: ours %s (.DB + .IDX), SQLite %s\n", megabytes(ours->file_bytes()).c_str(),
                megabytes(peer->file_bytes()).c_str());

    Digest da = ours->digest(), db = peer->digest();
    if (!(da == db))
        disagreements.push_back("final contents: ours " + count(da.records) + " records, SQLite " +
                                count(db.records) + (da.sum == db.sum ? "" : ", digests differ"));
    if (disagreements.empty()) {
        std::printf("both sides met the same records in every phase and hold the same %s records\n",
                    count(da.records).c_str());
    } else {
        for (const std::string& d : disagreements) std::printf("DISAGREE %s\n", d.c_str());
    }
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    Options options = parse(argc, argv);
    std::string base = options.dir;
    bool temporary = base.empty();
    if (temporary) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestle-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) die("cannot make a temporary directory");
        base = buffer.data();
    }
    base = std::filesystem::absolute(base).string();
    std::filesystem::create_directories(base);

    auto start = std::chrono::steady_clock::now();
    Workload w = make_workload(options.records, options.seed);
    double made = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t headers = 0;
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

    for (const auto& [label, cache] : options.caches) run(w, label, cache, base);
    if (temporary) std::filesystem::remove_all(base);
    return 0;
}
