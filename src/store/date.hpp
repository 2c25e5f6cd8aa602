#pragma once
// Calendar dates without time, written as "%Y-%m-%d".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

using Date = std::chrono::year_month_day;

Date today_local();
Date epoch_date();  // 1970-01-01
std::string format_date(Date d);
// Exactly four-digit year, two-digit month and day, and a real calendar day.
std::optional<Date> parse_date(std::string_view text);

}  // namespace velmora
