// The main menu and its sub-menus: each reaches its actions and comes back in
// its place; Return always brings the main menu back where it was.
#include <string>

#include "tests/support/app_fixture.h"

namespace {

// The main menu as it stands at its place: border at column 26, row 4.
bool main_menu_in_place(const HeadlessScreen& s) {
    return cells_of(s.text[4], 26, 29) == "┌──────┤ Kestle Main ├──────┐" &&
           cells_of(s.text[5], 27, 27) == "    Catalog a Diskette     ";
}

// The two hex digits of a cell's attribute.
std::string attribute(const HeadlessScreen& s, int col, int row) {
    return s.attributes[static_cast<size_t>(row)].substr(static_cast<size_t>(col) * 2, 2);
}

struct SubMenu {
    const char* key;  // its hot key in the main menu
    const char* title;
    int row;  // of the menu's top border
    int col;  // of the menu's left border (the shadow is left of it)
    const char* first_item;
    const char* items_back;  // hot keys of items that come straight back to it
    int last_row;            // of the last item, under the bar after items_back
    bool main_menu_stays;
};

const SubMenu SUB_MENUS[] = {
    {"t", "┤ Item Selection Criteria ├", 5, 25, "    Disk and Tray Number     ", "", 9, false},
    {"i", "┤ Reports Menu ├", 5, 21, "    Diskette Detail Listing          ", "", 6, false},
    {"l", "┤ Print Label Menu ├", 6, 19, "    Cataloged Diskette Labels by DATE   ", "", 11, false},
    {"u", "┤ Database Utilities Vorn ├", 6, 23, "    Reorder Tray", "", 12, false},
    {"s", "┤ Kestle Printer Select ├", 10, 6, "    Epson Compatible     ", "", 11, true},
};

TEST(Menus, EverySubMenuComesUpInItsPlaceAndReturnBringsBackTheMainMenu) {
    for (const SubMenu& m : SUB_MENUS) {
        SCOPED_TRACE(m.title);
        Scenario scenario;
        HeadlessRun run = scenario.run(SPLASH_KEY + m.key + "{Snap}" + m.items_back + "{Snap}r{Snap}q");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 3u);

        const HeadlessScreen& up = run.snapshots[0];
        EXPECT_NE(up.text[static_cast<size_t>(m.row)].find(m.title), std::string::npos) << shown(up);
        EXPECT_EQ(cells_of(up.text[static_cast<size_t>(m.row) + 1], m.col + 1, 40).find(m.first_item), 0u)
            << shown(up);
        EXPECT_EQ(cells_of(up.text[static_cast<size_t>(m.row) + 1], m.col, 1), "│");
        EXPECT_EQ(on_screen(up, "Kestle Main"), m.main_menu_stays) << shown(up);
        if (m.main_menu_stays) {
            EXPECT_EQ(cells_of(up.text[5], 27, 27), "    Catalog a Diskette     ");
        }

        // Items whose features come later lead straight back to the same menu,
        // the bar on the last one chosen.
        const HeadlessScreen& back = run.snapshots[1];
        EXPECT_NE(back.text[static_cast<size_t>(m.row)].find(m.title), std::string::npos) << shown(back);
        if (*m.items_back) {
            EXPECT_EQ(attribute(back, m.col + 1, m.last_row), "0A") << shown(back);
        }

        const HeadlessScreen& main = run.snapshots[2];
        EXPECT_TRUE(main_menu_in_place(main)) << shown(main);
        EXPECT_FALSE(on_screen(main, m.title)) << shown(main);
        EXPECT_EQ(scenario.ini(), "D:\\WORK 0");
    }
}

TEST(Menus, CatalogueItemWithoutACatalogueComesBackToTheMainMenu) {
    Scenario scenario;
    HeadlessRun run = scenario.run(SPLASH_KEY + "c{Snap}n{Snap}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_TRUE(on_screen(run.snapshots[0], "D:\\WORK\\kestle.db does not exist."))
        << shown(run.snapshots[0]);
    EXPECT_TRUE(main_menu_in_place(run.snapshots[1])) << shown(run.snapshots[1]);
    EXPECT_EQ(attribute(run.snapshots[1], 27, 5), "0A");  // the bar stays on the item
}

TEST(Menus, PrinterMenuSelectsEachTypeAndWritesItAtOnce) {
    struct Case {
        const char* keys;
        const char* name;
        const char* ini;
    };
    const Case cases[] = {
        {"b", "Brother M-1409", "D:\\WORK 1"},
        {"t", "Tandy DMP200", "D:\\WORK 2"},
        {"p", "Toshiba P321/351", "D:\\WORK 3"},
        {"tbe", "Epson Compatible", "D:\\WORK 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        HeadlessRun run = scenario.run(SPLASH_KEY + "s" + c.keys + "{Snap}rq");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        EXPECT_EQ(scenario.ini(), c.ini);
        ASSERT_EQ(run.snapshots.size(), 1u);
        const HeadlessScreen& s = run.snapshots[0];
        EXPECT_TRUE(s.text[1].starts_with(std::string("┌──┤ Selected printer is ") + c.name + " ├───"))
            << shown(s);
        // The title between the frame's corners (the shadow is left of them).
        EXPECT_EQ(cells_of(s.text[10], 6, 27), "┌┤ Kestle Printer Select ├┐") << shown(s);
    }
}

TEST(Menus, LabelItemsWithoutTheCatalogueReachTheirScreens) {
    const std::pair<const char*, const char*> items[] = {
        {"b", "┤ Backup Label Info ├"}, {"p", "Please Ready Your Printer .."}, {"f", "┤ Label Text ├"}};
    for (auto [key, shown_text] : items) {
        SCOPED_TRACE(key);
        Scenario scenario;
        HeadlessRun run = scenario.run(SPLASH_KEY + "l" + key + "{Snap}{Esc}{Snap}rq");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 2u);
        EXPECT_TRUE(on_screen(run.snapshots[0], shown_text)) << shown(run.snapshots[0]);
        EXPECT_FALSE(on_screen(run.snapshots[1], shown_text)) << shown(run.snapshots[1]);
        EXPECT_TRUE(on_screen(run.snapshots[1], "┤ Print Label Menu ├"));
        EXPECT_EQ(run.printer, "");
    }
}

TEST(Menus, UtilityItemsReachTheirScreens) {
    // Without a catalogue: the rebuilds offer to create it (and, declined,
    // come back); the others show their prompt or warning until Esc.
    const std::pair<const char*, const char*> items[] = {
        {"t", "Enter the tray number for RE-ordering..."},
        {"i", "kestle.db does not exist."},
        {"b", "kestle.db does not exist."},
        {"c", "This selection will DESTROY the"},
        {"d", "This selection will DESTROY the"},
    };
    for (auto [key, shown_text] : items) {
        SCOPED_TRACE(key);
        Scenario scenario;
        HeadlessRun run = scenario.run(SPLASH_KEY + "u" + key + "{Snap}" +
                                       (key[0] == 'i' || key[0] == 'b' ? "n" : "{Esc}") + "{Snap}rq");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 2u);
        EXPECT_TRUE(on_screen(run.snapshots[0], shown_text)) << shown(run.snapshots[0]);
        EXPECT_FALSE(on_screen(run.snapshots[1], shown_text)) << shown(run.snapshots[1]);
        EXPECT_TRUE(on_screen(run.snapshots[1], "┤ Database Utilities Vorn ├"));
        EXPECT_FALSE(scenario.dir.exists("work/kestle.db"));  // new host names are lower case
    }
}

TEST(Menus, CatalogueItemsWithoutACatalogueOfferToCreateIt) {
    // "No" leaves the sub-menu running with nothing made, after the beep of
    // the offer (and, for reports and labels, the beep of the failed check).
    const std::pair<const char*, int> routes[] = {{"i{Down}{Enter}", 2}, {"lt", 2}, {"td", 1}, {"tf", 1}};
    for (auto [route, beeps] : routes) {
        SCOPED_TRACE(route);
        Scenario scenario;
        HeadlessRun run = scenario.run(SPLASH_KEY + route + "{Snap}n{Snap}");
        ASSERT_EQ(run.end, HeadlessEnd::WaitingForKey) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 2u);
        const HeadlessScreen& offer = run.snapshots[0];
        EXPECT_TRUE(on_screen(offer, "D:\\WORK\\kestle.db does not exist.")) << shown(offer);
        EXPECT_TRUE(on_screen(offer, "Do you wish to create? <Y/N>"));
        const HeadlessScreen& after = run.snapshots[1];
        EXPECT_FALSE(on_screen(after, "does not exist")) << shown(after);
        EXPECT_TRUE(on_screen(after, "┤ Reports Menu ├") || on_screen(after, "┤ Print Label Menu ├") ||
                    on_screen(after, "┤ Item Selection Criteria ├"))
            << shown(after);
        EXPECT_EQ(run.beeps, beeps);
        EXPECT_FALSE(scenario.dir.exists("work/kestle.db"));  // new host names are lower case
        EXPECT_FALSE(scenario.dir.exists("work/kestle.idx"));
    }
}

}  // namespace
