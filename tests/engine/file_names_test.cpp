/*
 * Checks how file names are formed and compared on a drive T: whose current directory is T:\WORK.
 * A table of cases drives make_file_name: each name and extension goes in, and the test checks the
 * return code, the name produced and what is left of the caller's own string. names_equal is then
 * tried on a few pairs.
 */
#include <string>

#include "tests/engine/engine_test_support.h"

namespace {

class FileNames : public EngineTest {};

TEST_F(FileNames, BuildsFullyQualifiedNames) {
    const std::string deep6 =
        "abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\";  // 54 characters
    // The same text upper-cased, because every name produced comes out in capitals.
    const std::string DEEP6 = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\";
    struct Case {
        std::string name;
        const char* extension;
        std::string expected;    // "" when the name cannot be formed
        std::string name_after;  // the caller's string afterwards ("" = unchanged)
    } cases[] = {
        {"data", ".DB", "T:\\WORK\\DATA.DB", ""},
        {"data", ".IDX", "T:\\WORK\\DATA.IDX", ""},
        {"DATA", ".DB", "T:\\WORK\\DATA.DB", ""},
        {".\\data", ".DB", "T:\\WORK\\DATA.DB", ""},
        {"data.xyz", ".DB", "T:\\WORK\\DATA.DB", ""},
        {"DATA.DB", ".IDX", "T:\\WORK\\DATA.IDX", ""},
        {"data.", ".DB", "T:\\WORK\\DATA.DB", ""},
        {"sub\\data", ".DB", "T:\\WORK\\SUB\\DATA.DB", ""},
        {"..\\data", ".DB", "T:\\DATA.DB", ""},
        {".\\..\\.\\data", ".DB", "T:\\DATA.DB", ""},
        {"..\\..\\data", ".DB", "", ""},
        {"a:/x/y", ".DB", "A:\\X\\Y.DB", "a:\\x\\y"},
        {"t:data", ".DB", "T:\\WORK\\DATA.DB", ""},
        {"\\top\\data", ".IDX", "T:\\TOP\\DATA.IDX", ""},
        {"sub/inner/data", ".DB", "T:\\WORK\\SUB\\INNER\\DATA.DB", "sub\\inner\\data"},
        {"abcdefgh", ".DB", "T:\\WORK\\ABCDEFGH.DB", ""},
        {"abcdefghi", ".DB", "", ""},
        {"data.abc", ".DB", "T:\\WORK\\DATA.DB", ""},
        {"data.abcd", ".DB", "", ""},
        {"AB:data", ".DB", "", ""},
        {"1:data", ".DB", "", ""},
        {".", ".DB", "T:\\WORK\\.DB", ""},
        {"..", ".DB", "T:\\.DB", ""},
        {"sub\\..", ".DB", "T:\\WORK\\SUB\\..\\.DB", ""},
        // a directory text of 63 characters is the longest
        {"\\" + deep6 + "abcdefg\\data", ".DB", "T:\\" + DEEP6 + "ABCDEFG\\DATA.DB", ""},
        {"\\" + deep6 + "abcdefgh\\data", ".DB", "", ""},
        // the absolute directory may reach 64 characters; the whole name 77
        {deep6 + "abc\\12345678", ".DB", "T:\\WORK\\" + DEEP6 + "ABC\\12345678.DB", ""},
        {deep6 + "abc\\12345678", ".IDX", "", ""},
        {deep6 + "abcd\\data", ".DB", "", ""},
    };
    for (const Case& c : cases) {
        // All cases share one test body, so each failure is labelled with the name and extension
        // that caused it.
        SCOPED_TRACE(c.name + " " + c.extension);
        Name name(c.name);
        char out[FILE_NAME_SIZE] = "untouched";
        // Returns 1 with the full name in out, or -1 when the name cannot be formed; an empty
        // expected entry in the table marks the -1 cases.
        int r = make_file_name(name, c.extension, out);
        if (c.expected.empty()) {
            EXPECT_EQ(r, -1);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(std::string(out), c.expected);
        }
        // Checked whatever the result: only "/" is rewritten in place, so "a:/x/y" comes back as
        // "a:\x\y", keeping its lower case.
        EXPECT_EQ(name.str(), c.name_after.empty() ? c.name : c.name_after);
    }
}

TEST_F(FileNames, NamesAreComparedWithLettersFolded) {
    EXPECT_TRUE(names_equal("Physical Index", "PHYSICAL index"));
    EXPECT_TRUE(names_equal("", ""));
    // A name that is a prefix of the other is unequal, in either order.
    EXPECT_FALSE(names_equal("Idex1", "Idex1a"));
    EXPECT_FALSE(names_equal("Idex1a", "Idex1"));
    EXPECT_FALSE(names_equal("\x81", "\x9a"));  // only A..Z fold
}

}  // namespace
