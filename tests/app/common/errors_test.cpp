// The engine error window and the critical-error prompt's answers.
#include "app/common/errors.h"

#include <string>

#include "app/common/screens.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/tick.h"
#include "tests/support/app_fixture.h"

namespace {

class ErrorReports : public FrameTest {};

// The error window: 50 x 4 at column 10, row 4, its shadow left and below.
TEST_F(ErrorReports, EngineErrorWindowShowsTheCodesMessageAndTakesOneKey) {
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = {
        {DBE_NONE, "Unknown Error.. "},
        {DBE_NO_MEMORY, "OUT OF MEMORY.."},
        {DBE_BAD_INDEX_FILE, "Corrupted index file .."},
        {DBE_ALREADY_INIT, "Already initialized .."},
        {23, "Unknown internal error .."},
        {200, "Unknown internal error .."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int beeps = headless_beeps();
        db_error = c.code;
        headless_keys("{Snap}x");
        report_engine_error();
        EXPECT_EQ(db_error, c.code);
        EXPECT_EQ(headless_keys_left(), 0);
        EXPECT_EQ(headless_beeps() - beeps, 2);
        ASSERT_FALSE(headless_snapshots().empty());
        const HeadlessScreen& s = headless_snapshots().back();
        EXPECT_EQ(cells_of(s.text[4], 11, 49), "╓───────────────┤ ERROR ERROR ├─────────────────╖")
            << shown(s);
        std::string message = c.message;
        int col = 10 + (50 - static_cast<int>(message.size())) / 2;
        EXPECT_EQ(cells_of(s.text[5], 11, col - 11), "║" + std::string(static_cast<size_t>(col - 12), ' '));
        EXPECT_EQ(cells_of(s.text[5], col, static_cast<int>(message.size())), message);
        EXPECT_EQ(cells_of(s.text[6], 11, 49), "╙──────────────┤ Press any key ├────────────────╜");
        EXPECT_EQ(cells_of(s.text[7], 10, 1), "█");
        EXPECT_FALSE(on_screen(headless_screen(), "ERROR ERROR"));  // gone after the key
    }
}

TEST_F(ErrorReports, CriticalErrorRetryClearsTheBottomRows) {
    win_show(bottom_box, 0, 22, 1);
    headless_keys("{Snap}xq{Snap}R");
    EXPECT_EQ(critical_error_trap(0, 2), DOS_CRITICAL_RETRY);
    const auto& snaps = headless_snapshots();
    ASSERT_EQ(snaps.size(), 2u);
    const std::string question = " Drive not ready... Please correct, │<A>bort│<R>etry│<I>gnore│";
    EXPECT_EQ(snaps[0].text[23], question + std::string(80 - 62, ' ')) << shown(snaps[0]);
    EXPECT_EQ(snaps[0].attributes[23].substr(0, 6), "F1F0F0");  // blue on white, the text black
    EXPECT_EQ(cells_of(snaps[0].text[22], 0, 3), "░╞═");
    EXPECT_EQ(snaps[1].text[23], snaps[0].text[23]);  // other keys change nothing
    EXPECT_EQ(bottom_box->level, 0);
    for (int r = 22; r <= 24; ++r) {
        EXPECT_EQ(row(r), std::string(80, ' ')) << r;
        EXPECT_EQ(headless_screen_attributes()[static_cast<size_t>(r)], std::string(160, '0')) << r;
    }
}

TEST_F(ErrorReports, CriticalErrorIgnoreLeavesTheMessageAndRestoresBiosOutput) {
    const struct {
        int code;
        const char* shown;
    } cases[] = {
        {0, " Write protect error... Please correct, │<A>bort│<R>etry│<I>gnore│"},
        {12, " General failure... Please correct,│<A>bort│<R>etry│<I>gnore│"},
        {13, ""},  // no message for a code beyond the table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        screen_put_text(0, 23, clr_white, clr_black, std::string(80, ' ').c_str());
        use_bios_output = 1;
        headless_keys("i");
        EXPECT_EQ(critical_error_trap(0x0100, c.code), DOS_CRITICAL_IGNORE);
        EXPECT_EQ(use_bios_output, 1);
        EXPECT_TRUE(row(23).starts_with(c.shown)) << row(23);
        if (!*c.shown) {
            EXPECT_EQ(row(23), std::string(80, ' '));
        }
    }
    use_bios_output = 0;
}

TEST_F(ErrorReports, CriticalErrorAbortOnlyAnswers) {
    // The program ends later, at a safe point, where the clock and the
    // display are dealt with: the prompt itself leaves them.
    win_show(bottom_box, 0, 22, 1);
    show_clock();
    ASSERT_NE(clock_record, nullptr);
    headless_keys("a");
    EXPECT_EQ(critical_error_trap(0, 2), DOS_CRITICAL_ABORT);
    EXPECT_NE(clock_record, nullptr);
    EXPECT_EQ(headless_console(), "");
    remove_clock();
}

// The whole program: with nothing behind drive A:, making a data directory
// there asks the question; Retry asks again, Ignore lets the call fail.
TEST(CriticalError, DriveNotReadyOnAnEmptyDriveA) {
    Scenario scenario;
    HeadlessRun run =
        scenario.run(SPLASH_KEY + "usa{Enter}x{Enter}{Snap}r{Snap}i{Snap}i{Snap} {Snap}{Esc}rq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 5u);
    const std::string question = " Drive not ready... Please correct, │<A>bort│<R>etry│<I>gnore│";
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run.snapshots[static_cast<size_t>(i)].text[23].starts_with(question)) << i;
    EXPECT_TRUE(run.snapshots[3].text[23].starts_with(" Path not found/Unable to create directory ..."));
    EXPECT_TRUE(on_screen(run.snapshots[4], "Enter drive letter: [A]")) << shown(run.snapshots[4]);
    EXPECT_EQ(scenario.ini(), "D:\\WORK 0");
}

TEST(CriticalError, AbortEndsTheProgramAtItsNextKeyWaitWithStatus2) {
    Scenario scenario;
    // The call fails; the program ends when it next waits for a key (here
    // the message that the directory cannot be made), with no more keys.
    HeadlessRun run = scenario.run(SPLASH_KEY + "usa{Enter}x{Enter}a");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.keys_left, 0);
    EXPECT_NE(run.console.find("Abnormal termination ..."), std::string::npos) << run.console;
    EXPECT_EQ(scenario.ini(), "D:\\WORK 0");
}

}  // namespace
