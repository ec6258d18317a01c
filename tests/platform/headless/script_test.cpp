// The key script notation.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"

namespace {

// A parse failure fails the calling test. Only Key items are kept, so snapshot markers do not
// appear among the words.
std::vector<uint16_t> words_of(const std::string& script) {
    std::vector<HeadlessScriptItem> items;
    std::string error;
    EXPECT_EQ(headless_parse_script(script, &items, &error), 0) << error;
    std::vector<uint16_t> words;
    for (const auto& item : items) {
        if (item.kind == HeadlessScriptItem::Key) words.push_back(item.word);
    }
    return words;
}

TEST(Script, KeysInTheNotation) {
    struct Case {
        const char* script;
        std::vector<uint16_t> words;
    };
    // Each word has the scan code in the high byte and the character in the low byte. Key names in
    // braces match without regard to case. "{{" gives a literal brace, and so does a lone "}".
    // "*N" repeats a key, "{0x...}" gives a raw word, and non-ASCII characters become their CP437
    // byte with scan code 0. An empty script gives no keys.
    const Case cases[] = {
        {"7", {0x0837}},
        {"y", {0x1579}},
        {"Y", {0x1559}},
        {" ", {0x3920}},
        {"{Enter}", {0x1C0D}},
        {"{Esc}", {0x011B}},
        {"{F1}", {0x3B00}},
        {"{F10}", {0x4400}},
        {"{F11}{F12}", {0x8500, 0x8600}},
        {"{Alt-H}", {0x2300}},
        {"{alt-h}", {0x2300}},
        {"{Alt-1}", {0x7800}},
        {"{Shift-Tab}", {0x0F00}},
        {"{Ctrl-D}", {0x2004}},
        {"{Ctrl-Z}", {0x2C1A}},
        {"{Up}{Down}{Left}{Right}", {0x4800, 0x5000, 0x4B00, 0x4D00}},
        {"{PgUp}{PgDn}{Home}{End}", {0x4900, 0x5100, 0x4700, 0x4F00}},
        {"{Ins}{Del}", {0x5200, 0x5300}},
        {"{Backspace}{Tab}{Space}", {0x0E08, 0x0F09, 0x3920}},
        {"{Shift-F1}{Ctrl-F1}{Alt-F1}", {0x5400, 0x5E00, 0x6800}},
        {"{Shift-F10}{Ctrl-F10}{Alt-F10}", {0x5D00, 0x6700, 0x7100}},
        {"{Alt-F12}", {0x8C00}},
        {"{Ctrl-Left}{Ctrl-PgUp}", {0x7300, 0x8400}},
        {"{{", {0x1A7B}},
        {"}", {0x1B7D}},
        {"{{Esc}", {0x1A7B, 0x1245, 0x1F73, 0x2E63, 0x1B7D}},  // "{Esc}" typed as text
        {"{{{Esc}", {0x1A7B, 0x011B}},
        {"{Down*3}", {0x5000, 0x5000, 0x5000}},
        {"{0x2c1a}", {0x2C1A}},
        {"é", {0x0082}},
        {"░", {0x00B0}},
        {"7{Enter}{F1}y{Esc}", {0x0837, 0x1C0D, 0x3B00, 0x1579, 0x011B}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(words_of(c.script), c.words) << c.script;
}

TEST(Script, MarkersForSnapshotsAndTypeAhead) {
    std::vector<HeadlessScriptItem> items;
    std::string error;
    // The six items are a, Snap, Esc, b, Snap and Snap. {Ahead} adds no item of its own but marks
    // the next key, and {Snap*2} adds two markers.
    ASSERT_EQ(headless_parse_script("a{Snap}{Ahead}{Esc}b{Snap*2}", &items, &error), 0) << error;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].kind, HeadlessScriptItem::Key);
    EXPECT_FALSE(items[0].ahead);
    EXPECT_EQ(items[1].kind, HeadlessScriptItem::Snap);
    EXPECT_EQ(items[2].word, 0x011B);
    EXPECT_TRUE(items[2].ahead);
    EXPECT_FALSE(items[3].ahead);  // only the key right after {Ahead}
    EXPECT_EQ(items[4].kind, HeadlessScriptItem::Snap);
    EXPECT_EQ(items[5].kind, HeadlessScriptItem::Snap);
}

TEST(Script, MistakesAreNamed) {
    struct Case {
        const char* script;
        const char* named;
    };
    // {Ahead} with no key after it, a missing repeat count, F13, a word over 16 bits and empty
    // braces are all rejected.
    const Case cases[] = {
        {"ab{Bogus}", "{Bogus}"}, {"{Enter", "unclosed"}, {"x{Ahead}", "{Ahead}"},
        {"{Down*}", "{Down*}"},   {"{F13}", "{F13}"},     {"{0x12345}", "{0x12345}"},
        {"{}", "{}"},
    };
    for (const Case& c : cases) {
        std::vector<HeadlessScriptItem> items;
        std::string error;
        EXPECT_EQ(headless_parse_script(c.script, &items, &error), -1) << c.script;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        // A failed parse leaves no partial items behind.
        EXPECT_TRUE(items.empty());
    }
}

}  // namespace
