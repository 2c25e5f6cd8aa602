/*
 * Tests the date picker button, drawn in a host window that counts the frames in which the picker
 * reports a change. Each test clicks the button, labelled with the formatted date, to open the
 * calendar. It may then step the month or year, picks a day by its number, and checks the
 * resulting date and the change count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ui_driver.hpp"
#include "ui/date_picker.hpp"

namespace velmora::testing_support {
namespace {

using namespace std::chrono;

struct Host {
    Date date;
    // Counts the frames in which the picker returned true, so opening or navigating the calendar
    // can be shown to report no change.
    int changes = 0;
};

void draw(Host& host) {
    in_window("Host", [&] {
        if (ui::date_picker_button("date", host.date)) ++host.changes;
    });
}

TEST(DatePicker, ShowsTheDateAndPicksADay) {
    Host host{2024y / March / 15d};
    UiDriver ui([&] { draw(host); });
    ui.frame();
    EXPECT_TRUE(ui.shows("2024-03-15"));
    EXPECT_FALSE(ui.shows("March"));
    ASSERT_TRUE(ui.click("Host/date/2024-03-15"));
    EXPECT_TRUE(ui.shows("March"));
    EXPECT_TRUE(ui.shows("2024"));
    EXPECT_EQ(host.changes, 0);
    ASSERT_TRUE(ui.click("date/20"));
    EXPECT_EQ(host.date, 2024y / March / 20d);
    EXPECT_EQ(host.changes, 1);
    EXPECT_FALSE(ui.shows("March")) << "picking a day closes the calendar";
    EXPECT_TRUE(ui.shows("2024-03-20"));
}

// One navigation case: the starting date, the arrow buttons pressed in order, the day number
// picked, and the date that should result.
struct NavigationCase {
    Date start;
    std::vector<const char*> steps;
    const char* day;
    Date expected;
};

TEST(DatePicker, NavigatesMonthsAndYears) {
    // Stepping forward from December rolls into January of the next year. Going back a year from
    // 29 February 2024 lands in 2023, where the day picked is 28.
    const NavigationCase cases[] = {
        {2024y / March / 15d, {"date/month/>"}, "1", 2024y / April / 1d},
        {2024y / December / 31d, {"date/month/>"}, "31", 2025y / January / 31d},
        {2024y / January / 10d, {"date/month/<"}, "5", 2023y / December / 5d},
        {2024y / February / 29d, {"date/year/<"}, "28", 2023y / February / 28d},
        {2024y / March / 15d, {"date/year/>", "date/year/>", "date/month/<"}, "2", 2026y / February / 2d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format_date(c.expected));
        Host host{c.start};
        UiDriver ui([&] { draw(host); });
        ui.frame();
        ASSERT_TRUE(ui.click("Host/date/" + format_date(c.start)));
        for (const char* step : c.steps) ASSERT_TRUE(ui.click(step));
        // Moving through months and years alone leaves the host's date unchanged until a day is
        // picked.
        EXPECT_EQ(host.date, c.start) << "navigating changes nothing";
        ASSERT_TRUE(ui.click(std::string("date/") + c.day));
        EXPECT_EQ(host.date, c.expected);
        EXPECT_EQ(host.changes, 1);
    }
}

TEST(DatePicker, LaysOutTheMonthUnderItsWeekdays) {
    // Each case gives the weekday heading the first day should sit under, the month's last day,
    // and a day number that must not appear at all.
    struct Case {
        Date date;
        const char* first_weekday;
        const char* last_day;
        const char* missing_day;  // nullptr: every day up to 31 is there
    };
    const Case cases[] = {
        {2024y / March / 15d, "Fr", "31", nullptr},
        {2024y / February / 1d, "Th", "29", "30"},
        {2023y / February / 1d, "We", "28", "29"},
        {2024y / April / 1d, "Mo", "30", "31"},
        {2023y / October / 1d, "Su", "31", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format_date(c.date));
        Host host{c.date};
        UiDriver ui([&] { draw(host); });
        ui.frame();
        ASSERT_TRUE(ui.click("Host/date/" + format_date(c.date)));
        const auto* first = ui.find("date/1");
        const auto* header = ui.find(c.first_weekday);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(header, nullptr);
        // The first day must share the x position of its weekday heading, within 2 pixels.
        EXPECT_NEAR(first->min.x, header->min.x, 2.0f);
        EXPECT_NE(ui.find(std::string("date/") + c.last_day), nullptr);
        if (c.missing_day != nullptr) {
            // find_all being empty means no day button with that number exists anywhere in the
            // calendar.
            EXPECT_TRUE(ui.find_all(std::string("date/") + c.missing_day).empty());
        }
    }
}

}  // namespace
}  // namespace velmora::testing_support
