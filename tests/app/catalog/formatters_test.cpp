// The date and time of a directory entry as file records store them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/catalog/disk_reading.h"

namespace {

// Packs a date the way a DOS directory entry stores it: years since 1980 in bits 9 to 15, the
// month in bits 5 to 8 and the day in bits 0 to 4. For example, 2026-07-04 gives (46 << 9) | (7 <<
// 5) | 4 = 23780.
uint16_t date_word(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Packs a DOS time: the hour in bits 11 to 15, the minute in bits 5 to 10 and the seconds halved
// in bits 0 to 4, so 58 seconds is stored as 29 and an odd second is lost.
uint16_t time_word(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(EntryFormatters, DatesGiveTwoDigitYears) {
    struct Case {
        int year, month, day;
        const char* text;
    };
    // Only the year's last two digits are shown, so 1999 and 2099 print alike. 2107 is 1980 + 127,
    // the largest offset that fits the seven year bits.
    const Case cases[] = {
        {1980, 1, 1, "01/01/80"},   {1990, 3, 1, "03/01/90"},   {1999, 12, 31, "12/31/99"},
        {2000, 1, 1, "01/01/00"},   {2000, 2, 29, "02/29/00"},  {2026, 7, 4, "07/04/26"},
        {2099, 12, 31, "12/31/99"}, {2107, 12, 31, "12/31/07"},  // the last year a DOS date holds
    };
    for (const Case& c : cases) {
        char text[ENTRY_TEXT_SIZE] = "";
        EXPECT_STREQ(format_entry_date(date_word(c.year, c.month, c.day), text), c.text) << c.year;
    }
    char text[ENTRY_TEXT_SIZE];
    // An all-zero word has month and day fields of 0 and a year offset of 0, and it is printed as
    // it stands.
    EXPECT_STREQ(format_entry_date(0, text), "00/00/80");  // no date at all
}

TEST(EntryFormatters, TimesOnATwelveHourClockWithNoonAndMidnightAsZero) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    // The hour is shown modulo 12, and 12 or more gives pm. For example, 13:05 gives 13 - 12 = 1,
    // which is "01:05 pm".
    const Case cases[] = {
        {0, 0, 0, "00:00 am"},  // midnight
        {0, 1, 0, "00:01 am"},    {9, 30, 58, "09:30 am"},
        {11, 59, 58, "11:59 am"}, {12, 0, 0, "00:00 pm"},  // noon
        {12, 30, 0, "00:30 pm"},  {13, 5, 0, "01:05 pm"},
        {20, 15, 8, "08:15 pm"},  {23, 59, 58, "11:59 pm"},
    };
    for (const Case& c : cases) {
        char text[ENTRY_TEXT_SIZE] = "";
        EXPECT_STREQ(format_entry_time(time_word(c.hour, c.minute, c.second), text), c.text) << c.hour;
    }
}

// Every word, however damaged the entry, fits the eight characters of the
// date and time fields.
TEST(EntryFormatters, EveryWordGivesEightCharacters) {
    // The loop covers all 65536 words, including months, days and hours no real entry has. The
    // buffers are eight bytes too long and filled with 'x', so a missing terminator or an overrun
    // shows up as a wrong strlen.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        char date[ENTRY_TEXT_SIZE + 8];
        char time[ENTRY_TEXT_SIZE + 8];
        std::memset(date, 'x', sizeof date);
        std::memset(time, 'x', sizeof time);
        format_entry_date(static_cast<uint16_t>(word), date);
        format_entry_time(static_cast<uint16_t>(word), time);
        ASSERT_EQ(std::strlen(date), 8u) << word;
        ASSERT_EQ(std::strlen(time), 8u) << word;
        ASSERT_EQ(date[2], '/');
        ASSERT_EQ(date[5], '/');
        // 0x6000 is 12 << 11, the first word whose hour is 12, so the suffix must switch exactly
        // there. Damaged hours from 24 to 31 also read pm.
        ASSERT_EQ(std::string(time + 5), word < 0x6000 ? " am" : " pm") << word;
    }
}

}  // namespace
