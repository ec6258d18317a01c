/*
 * Tests the 8.3 name rules: whether a name is already a valid short name, how a typed name becomes
 * its DOS form, and which aliases host names receive. Aliases must depend only on the name they
 * replace and stay distinct within one listing, even against a real short name.
 */
#include "platform/dos/short_names.h"

#include <gtest/gtest.h>

#include <set>

// A valid name has a base of one to eight characters, an optional extension of at most three, and
// at most one dot. Spaces, '+', wildcards and non-ASCII bytes are refused, while lower case is
// accepted. The UTF-8 bytes are a separate literal from "BC" because a hex escape would otherwise
// swallow those hex digits.
TEST(ShortNames, RecognisesValidShortNames) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"README.TXT", true},
        {"readme.txt", true},
        {"A", true},
        {"12345678.123", true},
        {"X~1.$$$", true},
        {"ABCDEFGHI", false},
        {"A.BCDE", false},
        {".git", false},
        {"a b", false},
        {"A.B.C", false},
        {"", false},
        {"A.", false},
        {"\xC3\x84"
         "BC",
         false},
        {"A+B", false},
        {"*.*", false},
        {"NAME.", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_short_name(c.name), c.valid) << c.name;
}

// Typed names are upper-cased and cut to eight plus three characters. Names with wildcards or
// spaces, dot names and names without a base become an empty string.
TEST(ShortNames, NormalisesTypedNamesAsDosDoes) {
    struct Case {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"data", "DATA"},    {"longfilename.txt", "LONGFILE.TXT"},
        {"x.abcd", "X.ABC"}, {"Kestle.Db", "KESTLE.DB"},
        {"*.*", ""},         {"a b", ""},
        {".", ""},           {"..", ""},
        {".ext", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalised_short_name(c.typed), c.expected) << c.typed;
}

TEST(ShortNames, LongNamesGetAliasesThatDependOnlyOnTheName) {
    std::vector<std::string> alone = short_names_of({"My Documents"});
    std::vector<std::string> crowded =
        short_names_of({"AAA", "My Documents", "My Documents 2", "zzz.longer"});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0], crowded[1]);
    EXPECT_TRUE(is_short_name(alone[0])) << alone[0];
    // The alias is eight characters long: a prefix taken from the name, then ~1 at positions 6 and
    // 7.
    EXPECT_EQ(alone[0].substr(0, 2), "MY");
    EXPECT_EQ(alone[0].substr(6), "~1");
    EXPECT_EQ(crowded[0], "AAA");
    EXPECT_NE(crowded[1], crowded[2]);
    EXPECT_EQ(crowded[3].substr(crowded[3].size() - 4), ".LON");
}

TEST(ShortNames, EveryNameOfADirectoryIsDistinctEvenWhenHashesCollide) {
    // Find two long names whose aliases collide, then list them with a host
    // file that already carries the first alias.
    std::string first = "ab long name 0", second;
    std::string target = short_names_of({first})[0];
    // Tries numbered variants until one has the same alias as the first name.
    for (int i = 1; i < 2000000 && second.empty(); ++i) {
        std::string candidate = "ab long name " + std::to_string(i);
        if (short_names_of({candidate})[0] == target) second = candidate;
    }
    ASSERT_FALSE(second.empty());
    std::vector<std::string> names = short_names_of({first, second, target});
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_EQ(names[2], target);  // a real short name keeps its name
    for (const std::string& name : names) EXPECT_TRUE(is_short_name(name)) << name;
}
