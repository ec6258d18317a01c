// The catalogue kept whole on the whole program: ended from outside at a
// prompt or in the middle of a detail pass, killed outright at points of a
// pass (the next start rebuilds the index from the records), a disk that
// fills up or fails anywhere in a pass, a second
// program on the same catalogue, and catalogue files that cannot be written.
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/faulty_drive.h"
#include "tests/support/catalog_scenario.h"

namespace {

// The form of the diskette as `number` in tray 2, read with the default
// filter, accepted without a label and added; then a detail pass without
// comments.
std::string detail(const std::string& number) {
    return form_keys(number, "2", "Box", "Fun", "Arcade", "") + "{Enter}{Enter}yny" + "dn";
}
const std::string DETAIL = detail("7");

// FILE001.TXT for 1.
std::string file_name(size_t i) {
    std::string number = std::to_string(i);
    return "FILE" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number + ".TXT";
}

// An image of `count` files in its root, FILE001.TXT ...
std::string crowded_image(const floppy::Workspace& workspace, int count) {
    std::vector<ImageEntry> entries;
    for (int i = 1; i <= count; ++i)
        entries.push_back(
            {file_name(static_cast<size_t>(i)), static_cast<uint32_t>(i), "1995-05-05 05:05:06", "+a"});
    return make_image(workspace, "crowded.img", "CROWDED", "1995-05-05 05:05:06", entries);
}

// Whether the engine's change marker lies beside the catalogue.
bool marker_left(const Scenario& scenario) {
    for (const auto& entry : std::filesystem::directory_iterator(scenario.dir.path() + "/work")) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (extension == ".chg") return true;
    }
    return false;
}

// How many records diskette `number` has; the test fails unless they are
// its header and the image's first entries in directory order (the label,
// then the files).
size_t diskette(const std::vector<CatalogRecord>& records, const std::string& number = "7") {
    std::vector<std::string> files;
    int headers = 0;
    for (const CatalogRecord& r : where(records, "diskno", number)) {
        if (r.at("header") == "H") {
            ++headers;
        } else {
            files.push_back(r.at("filename"));
        }
    }
    EXPECT_EQ(headers, files.empty() ? headers : 1);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i], i == 0 ? "CROWDED" : file_name(i));
    return headers + files.size();
}

std::string without_bells(std::string text) {
    std::erase(text, '\a');
    return text;
}

class CatalogueSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
    }
    floppy::Workspace workspace;
};

TEST_F(CatalogueSafety, EndedFromOutsideItClosesTheCatalogueFirst) {
    std::string image = crowded_image(workspace, 60);
    struct Case {
        const char* what;
        std::string script;
        int status;
        size_t fewest, most;  // records of diskette 7 kept
    };
    const Case cases[] = {
        {"hang-up at the empty form", "c{SIGHUP}", 128 + SIGHUP, 0, 0},
        {"terminate once the pass is done", "c" + DETAIL + "{SIGTERM}", 128 + SIGTERM, 62, 62},
        // Raised at the pass's look for Esc: the pass ends between two files.
        {"quit in the middle of the pass", "c" + DETAIL + "{Ahead}{SIGQUIT}", 128 + SIGQUIT, 1, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CatalogScenario scenario(image);
        HeadlessRun run = scenario.run_keys(c.script);
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_EQ(without_bells(run.console), "\nPlease remember to backup your data files ...\n");
        EXPECT_FALSE(marker_left(scenario));
        size_t kept = diskette(scenario.records());
        EXPECT_GE(kept, c.fewest);
        EXPECT_LE(kept, c.most);
    }
}

TEST_F(CatalogueSafety, KilledInTheMiddleOfAPassTheNextStartRebuildsTheIndexFromTheRecords) {
    std::string image = crowded_image(workspace, 100);
    // Killed at the n-th write to the catalogue's drive, n growing by half
    // until the pass is done before it: points from the first record to the
    // last ones.
    int rebuilt = 0;
    bool killed = true;
    for (long n = 1; killed; n += n / 2 + 1) {
        SCOPED_TRACE("killed at write " + std::to_string(n));
        CatalogScenario scenario(image);
        scenario.before = [n] {
            auto plan = std::make_shared<FaultPlan>();
            plan->crash_at_write = n;
            dos_wrap_drive('D', faulty_drive_wrapper(plan));
        };
        HeadlessRun run = scenario.run_keys("c" + DETAIL);
        killed = run.end == HeadlessEnd::Crashed;
        if (killed) {
            EXPECT_EQ(run.signal, SIGKILL) << run.error;
        } else {
            ASSERT_EQ(run.end, HeadlessEnd::WaitingForKey) << run.error << shown(run.screen);
        }

        // The next start opens the catalogue for cataloguing, sees it was not
        // closed properly, and builds the index again from the data file.
        bool interrupted = marker_left(scenario);
        rebuilt += interrupted;
        scenario.before = nullptr;
        HeadlessRun next = scenario.run_keys("c{Snap} {Esc}q");
        ASSERT_EQ(next.end, HeadlessEnd::Exited) << next.error << shown(next.screen);
        ASSERT_EQ(next.snapshots.size(), 1u);
        EXPECT_EQ(on_screen(next.snapshots[0], "The index is rebuilt."), interrupted)
            << shown(next.snapshots[0]);
        EXPECT_FALSE(marker_left(scenario));
        size_t kept = diskette(scenario.records());
        EXPECT_LE(kept, 102u);
        if (!killed) {
            EXPECT_EQ(kept, 102u);
        }
        if (HasFailure()) return;
    }
    // Killed between two key waits, a pass leaves its changes uncommitted.
    EXPECT_GE(rebuilt, 5);
}

// A fault plan the program's child process shares with the test, so that
// the test sees what went through the drive.
class SharedPlan {
  public:
    SharedPlan() {
        void* memory =
            mmap(nullptr, sizeof(FaultPlan), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("no shared memory");
        plan_ = new (memory) FaultPlan;
    }
    ~SharedPlan() {
        plan_->~FaultPlan();
        munmap(plan_, sizeof(FaultPlan));
    }
    SharedPlan(const SharedPlan&) = delete;
    SharedPlan& operator=(const SharedPlan&) = delete;
    FaultPlan* operator->() const { return plan_; }
    // Wraps drive D: of the process that calls it in this plan.
    void wrap_drive_d() const {
        dos_wrap_drive('D', faulty_drive_wrapper(std::shared_ptr<FaultPlan>(plan_, [](FaultPlan*) {})));
    }

  private:
    FaultPlan* plan_;
};

TEST_F(CatalogueSafety, ADiskThatFailsAnywhereInAPassKeepsWhatWasSaved) {
    std::string image = crowded_image(workspace, 20);
    // Diskette 1 catalogued before, on a sound disk.
    CatalogScenario before(image);
    HeadlessRun first = before.run_keys("c" + detail("1") + " {Esc}q");
    ASSERT_EQ(first.end, HeadlessEnd::Exited) << first.error << shown(first.screen);
    const std::string catalogue = before.dir.read("work/kestle.db"),
                      index = before.dir.read("work/kestle.idx");

    // From the n-th write on: the disk full, or a write fault left at its
    // critical-error prompt (the run ends there, as if killed).
    for (bool write_fault : {false, true}) {
        bool fault_hit = true;
        bool said_full = false;
        for (long n = 1; fault_hit; ++n) {
            SCOPED_TRACE((write_fault ? "write fault at write " : "disk full from write ") +
                         std::to_string(n));
            CatalogScenario scenario(image);
            scenario.dir.write("work/kestle.db", catalogue);
            scenario.dir.write("work/kestle.idx", index);
            SharedPlan plan;
            plan->fail_write_from = n;
            plan->write_fault = write_fault;
            scenario.before = [&plan] { plan.wrap_drive_d(); };
            // The run ends wherever it waits once the pass is done or failed.
            HeadlessRun full = scenario.run_keys("c" + DETAIL);
            ASSERT_TRUE(full.end == HeadlessEnd::WaitingForKey || full.end == HeadlessEnd::Exited)
                << full.error << shown(full.screen);
            fault_hit = plan->refused > 0;
            said_full = said_full || on_screen(full.screen, "OUT OF DISK SPACE");

            // The disk works again: the next start opens the catalogue.
            scenario.before = nullptr;
            HeadlessRun next = scenario.run_keys("c{Esc}{Esc}{Esc}q");
            ASSERT_TRUE(next.end == HeadlessEnd::WaitingForKey || next.end == HeadlessEnd::Exited)
                << next.error << shown(next.screen);
            std::vector<CatalogRecord> records = scenario.records();
            EXPECT_EQ(diskette(records, "1"), 22u);
            size_t kept = diskette(records);
            if (!fault_hit) {
                EXPECT_EQ(kept, 22u);
            }
            if (HasFailure()) return;
        }
        if (!write_fault) {
            EXPECT_TRUE(said_full);
        }
    }
}

TEST_F(CatalogueSafety, ASecondProgramOnTheSameCatalogueIsTurnedAway) {
    CatalogScenario scenario;
    HeadlessRun second;
    bool started = false;
    int watched = 0;
    HeadlessOptions options;
    options.clock = run_clock();
    options.watch = [&](int) {
        // The first program has passed start-up and holds the catalogue.
        if (started || ++watched < 100) return;
        started = true;
        second = scenario.run_keys("{Snap} ");
    };
    HeadlessRun first = scenario.run(SPLASH_KEY + "{Pause:4000}c{Snap}{Esc}q", options);
    ASSERT_TRUE(started);
    ASSERT_EQ(first.end, HeadlessEnd::Exited) << first.error << shown(first.screen);
    EXPECT_EQ(first.exit_status, 0);
    ASSERT_EQ(first.snapshots.size(), 1u);
    EXPECT_TRUE(on_screen(first.snapshots[0], "Diskette Cataloging Information"))
        << shown(first.snapshots[0]);

    ASSERT_EQ(second.end, HeadlessEnd::Exited) << second.error << shown(second.screen);
    EXPECT_EQ(second.exit_status, 1);
    ASSERT_EQ(second.snapshots.size(), 1u);
    EXPECT_TRUE(on_screen(second.snapshots[0], "D:\\WORK\\kestle.db"));
    EXPECT_TRUE(on_screen(second.snapshots[0], "is in use by another Kestle; try when it has ended."))
        << shown(second.snapshots[0]);
    scenario.records();
}

TEST_F(CatalogueSafety, CatalogueFilesThatCannotBeWrittenAreSaidSo) {
    for (const char* file : {"kestle.db", "kestle.idx"}) {
        SCOPED_TRACE(file);
        CatalogScenario scenario;
        scenario.before = [file] {
            auto plan = std::make_shared<FaultPlan>();
            plan->read_only = file;
            dos_wrap_drive('D', faulty_drive_wrapper(plan));
        };
        HeadlessRun run = scenario.run_keys("c{Snap} {Esc}q");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 1u);
        const HeadlessScreen& s = run.snapshots[0];
        EXPECT_TRUE(on_screen(s, std::string("D:\\WORK\\") + file)) << shown(s);
        EXPECT_TRUE(on_screen(s, "cannot be opened for writing: make it writable.")) << shown(s);
        EXPECT_FALSE(on_screen(s, "does not exist"));
        scenario.records();
    }
}

}  // namespace
