// The disk changer: mapping values that list images (':' lists and
// playlists), Ctrl-F4 and Ctrl-Shift-F4 forward and back with wrapping, a
// change seen as another diskette, and the title that names it.
#include "platform/dos/disk_changer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"
#include "platform/headless/headless.h"
#include "platform/headless/temp_dir.h"
#include "tests/support/floppy_image.h"
#include "tests/support/image_writers.h"

namespace {

// The cases cover how a value is split into images. It is split on ':' unless the whole value
// names an existing file, and empty parts are dropped. Missing paths and directories are kept as
// given.
TEST(DisketteList, NamesTheImagesOfAMappingValue) {
    TempDir dir;
    dir.write("odd:name.img", "x");
    dir.write("box/one.img", "1");
    // The CRLF line ends, the blank line and the '#' line are all skipped. Relative entries are
    // resolved against box/ and the absolute one is kept.
    dir.write("box/box.m3u", "# a box of diskettes\r\none.img\r\n\r\nsub/two.imd\r\n/abs/three.td0\r\n");
    // The .txt name is no playlist by its extension; the #EXTM3U first line makes it one.
    dir.write("box/list.txt", "#EXTM3U\nfour.img\n");
    dir.write("box/plain.img", "not a playlist\n");
    dir.write("box/empty.m3u", "# nothing here\n");
    std::string d = dir.path() + "/";
    struct Case {
        const char* name;
        std::string value;
        std::vector<std::string> images;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"one path", d + "box/one.img", {d + "box/one.img"}},
        {"a directory", d + "box", {d + "box"}},
        {"a missing image", d + "gone.img", {d + "gone.img"}},
        {"a list", d + "a.img:" + d + "b.td0:" + d + "c.imd", {d + "a.img", d + "b.td0", d + "c.imd"}},
        {"empty parts of a list left out", d + "a.img::" + d + "b.img:", {d + "a.img", d + "b.img"}},
        {"an existing name with a colon", d + "odd:name.img", {d + "odd:name.img"}},
        {"a playlist, relative to itself",
         d + "box/box.m3u",
         {d + "box/one.img", d + "box/sub/two.imd", "/abs/three.td0"}},
        {"a playlist known by its first line", d + "box/list.txt", {d + "box/four.img"}},
        {"a file that is no playlist", d + "box/plain.img", {d + "box/plain.img"}},
        {"a playlist that lists nothing", d + "box/empty.m3u", {}},
        {"a list holding a playlist", d + "x.img:" + d + "box/list.txt", {d + "x.img", d + "box/four.img"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diskette_list(c.value), c.images) << c.name;
    }
}

TEST(DisketteList, TitleNamesTheImageAndItsPlace) {
    // The index is zero-based but shown one-based, so 6 of 52 becomes (7/52), and only the file
    // name part of the path is shown.
    EXPECT_EQ(diskette_title('A', "/box/games-07.imd", 6, 52), "A: games-07.imd (7/52)");
    EXPECT_EQ(diskette_title('B', "dist.img", 0, 1), "B: dist.img (1/1)");
}

// Three diskettes of three formats, labelled ONE, TWO and THREE, each with a file of its own.
class DiskChanger : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test is skipped unless mtools and dsktrans are both on the host.
        if (!floppy::tools_present() || floppy::run("command -v dsktrans") != 0)
            GTEST_SKIP() << "mtools or dsktrans not installed";
        const char* labels[] = {"ONE", "TWO", "THREE"};
        for (int i = 0; i < 3; ++i) {
            std::string raw = workspace_.path(std::string(labels[i]) + ".raw");
            floppy::ImageBuilder builder(workspace_, raw);
            // Each image is a 360K FAT volume labelled ONE, TWO or THREE, holding DIRn and a
            // 100-byte FILEn.TXT.
            builder.format(std::string("mkfs.fat -C -n ") + labels[i] + " {} 360");
            builder.make_directory("DIR" + std::to_string(i + 1));
            builder.copy(std::string("FILE") + std::to_string(i + 1) + ".TXT", 100, "1990-03-07 12:00:00");
            ASSERT_EQ(builder.failure(), "");
            images_.push_back(raw);
        }
        // The second as IMD, the third as Teledisk; the first stays raw.
        images_[1] = workspace_.path("disk-2.imd");
        ASSERT_EQ(floppy::run("dsktrans -itype raw -otype imd " + floppy::quote(workspace_.path("TWO.raw")) +
                              " " + floppy::quote(images_[1]) + " 2>/dev/null"),
                  0);
        images_[2] = workspace_.path("disk-3.td0");
        ASSERT_TRUE(floppy::write_file(
            images_[2],
            image_writers::teledisk_from_raw(floppy::read_file(workspace_.path("THREE.raw")), {40, 2, 9})));
        // The three paths are joined with ':', the list form that diskette_list splits.
        list_ = images_[0] + ":" + images_[1] + ":" + images_[2];
        headless_start();
    }
    void TearDown() override {
        // The drive variable is unset so that a later dos_boot does not pick up this test's
        // diskettes.
        unsetenv("KESTLE_DRIVE_A");
        headless_stop();
    }

    std::string label() {
        DosFindRecord record;
        // The volume label is found by a search with the volume attribute, and an empty string
        // means none was found.
        if (dos_find_first("A:\\*.*", DOS_ATTR_VOLUME, &record) != 0) return "";
        return record.name;
    }
    std::string title() {
        char buffer[200];
        dos_diskette_title(buffer, sizeof buffer);
        return buffer;
    }

    floppy::Workspace workspace_;
    std::vector<std::string> images_;
    std::string list_;
};

TEST_F(DiskChanger, ChangesForwardAndBackRoundTheList) {
    setenv("KESTLE_DRIVE_A", list_.c_str(), 1);
    dos_boot();
    EXPECT_EQ(label(), "ONE");
    EXPECT_EQ(title(), "A: ONE.raw (1/3)");
    // Moving into DIR1 first lets each change be seen to reset the drive's directory.
    ASSERT_EQ(dos_set_directory("A:\\DIR1"), 0);
    struct Step {
        int step;
        const char* label;
        const char* title;
    };
    // A step of +1 wraps from 3/3 to 1/3, and a step of -1 wraps from 1/3 to 3/3.
    const Step steps[] = {
        {1, "TWO", "A: disk-2.imd (2/3)"},    {1, "THREE", "A: disk-3.td0 (3/3)"},
        {1, "ONE", "A: ONE.raw (1/3)"},       {-1, "THREE", "A: disk-3.td0 (3/3)"},
        {-1, "TWO", "A: disk-2.imd (2/3)"},   {-1, "ONE", "A: ONE.raw (1/3)"},
        {-1, "THREE", "A: disk-3.td0 (3/3)"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        ASSERT_EQ(dos_change_diskette(s.step), 0);
        EXPECT_EQ(title(), s.title);
        EXPECT_EQ(label(), s.label);
        // Another diskette: its own files, and the drive's directory back at the root.
        char directory[64];
        // Drive number 1 is A:. The empty string is its root.
        ASSERT_EQ(dos_get_directory(1, directory), 0);
        EXPECT_STREQ(directory, "");
        // The label's second letter, N, W or H, picks FILE1, FILE2 or FILE3.
        std::string own = std::string("A:\\FILE") +
                          (s.label[1] == 'N'   ? "1"
                           : s.label[1] == 'W' ? "2"
                                               : "3") +
                          ".TXT";
        DosFindRecord record;
        EXPECT_EQ(dos_find_first(own.c_str(), 0, &record), 0) << own;
    }
}

TEST_F(DiskChanger, APlaylistAndTheKeysOfTheHeadlessScript) {
    std::string playlist = workspace_.path("box.m3u");
    ASSERT_TRUE(floppy::write_file(playlist, "ONE.raw\ndisk-2.imd\n# the last one\ndisk-3.td0\n"));
    setenv("KESTLE_DRIVE_A", playlist.c_str(), 1);
    dos_boot();
    // The keys change diskettes when the program waits for a key, and never reach it.
    headless_keys("{Snap}{Ctrl-F4}{Snap}{Ctrl-F4}{Ctrl-F4}{Ctrl-F4}{Snap}{Ctrl-Shift-F4}{Snap}x");
    // 2D78h is the x with its scan code, the only key that reaches the program.
    EXPECT_EQ(keyboard_read(), 0x2D78);
    const std::vector<HeadlessScreen>& snaps = headless_snapshots();
    ASSERT_EQ(snaps.size(), 4u);
    EXPECT_EQ(snaps[0].title, "A: ONE.raw (1/3)");
    EXPECT_EQ(snaps[1].title, "A: disk-2.imd (2/3)");
    EXPECT_EQ(snaps[2].title, "A: disk-2.imd (2/3)");
    EXPECT_EQ(snaps[3].title, "A: ONE.raw (1/3)");
    EXPECT_EQ(headless_screen().title, "A: ONE.raw (1/3)");
    EXPECT_EQ(label(), "ONE");
}

TEST_F(DiskChanger, OneImageHasATitleAndNoChanger) {
    setenv("KESTLE_DRIVE_A", images_[1].c_str(), 1);
    dos_boot();
    EXPECT_EQ(title(), "A: disk-2.imd (1/1)");
    EXPECT_EQ(headless_screen().title, "A: disk-2.imd (1/1)");
    // With only one image there is nothing to change to: the call fails and TWO stays in the
    // drive.
    EXPECT_EQ(dos_change_diskette(1), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(label(), "TWO");
    unsetenv("KESTLE_DRIVE_A");
    dos_boot();
    EXPECT_EQ(title(), "");
    EXPECT_EQ(headless_screen().title, "");
}

}  // namespace
