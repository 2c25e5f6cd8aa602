/*
 * Converts calendar dates to and from text: today in the local time zone, a fixed epoch date,
 * zero-padded formatting, and strict parsing that accepts only the exact ten-character shape
 * naming a real day.
 */
#include "store/date.hpp"

#include <cstdio>
#include <ctime>

namespace velmora {

using namespace std::chrono;

Date today_local() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts years from 1900 and tm_mon counts months from 0, so both are shifted below.
    localtime_r(&now, &local);
    return Date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                day{static_cast<unsigned>(local.tm_mday)}};
}

Date epoch_date() { return Date{year{1970}, January, day{1}}; }

std::string format_date(Date d) {
    int y = static_cast<int>(d.year());
    unsigned m = static_cast<unsigned>(d.month());
    unsigned dd = static_cast<unsigned>(d.day());
    char buf[32];
    if (y >= 0 && y <= 9999) {
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, dd);
    } else {
        // Outside 0 through 9999 the year gets a sign and at least four digits, e.g. year -1,
        // month 3, day 4 give "-0001-03-04".
        std::snprintf(buf, sizeof buf, "%+05d-%02u-%02u", y, m, dd);
    }
    return buf;
}

std::optional<Date> parse_date(std::string_view text) {
    auto digits = [&](std::size_t from, std::size_t count, int& out) {
        out = 0;
        for (std::size_t k = from; k < from + count; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            out = out * 10 + (text[k] - '0');
        }
        return true;
    };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
    // A month of 13, or day 31 of a 30-day month, passes the digit checks but fails ok().
    Date date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!date.ok()) return std::nullopt;
    return date;
}

}  // namespace velmora
