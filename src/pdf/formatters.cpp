/*
 * Turns resume JSON into the form's text: integers, fixed-notation numbers, millisecond dates and
 * language abilities. Values of the wrong type fall back to 0 or empty text; only format_date_ms
 * throws, for a negative time that is not a whole second.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "form_params.hpp"

namespace quorvane::pdf {
namespace {

// Dates are read eight hours east of UTC, so each day begins at 16:00 UTC of the day before.
constexpr std::int64_t kSecondsEastOfUtc = 28800;
constexpr std::int64_t kSecondsPerDay = 86400;

// A JSON integer that fits a signed 64-bit value; 0 for everything else.
std::int64_t integer_or_zero(const Json& v) {
  // Unsigned values above the signed maximum, fractions, strings and null all give 0.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                      : 0;
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return 0;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Rounds toward negative infinity: floor_div(-1, 86400) gives -1 where plain division gives 0,
  // so instants before 1970 land on the previous day.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian date of a day count from 1970-01-01 (H. Hinnant's algorithm).
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const auto doe = static_cast<std::uint64_t>(z - era * 146097);
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {m <= 2 ? y + 1 : y, m, d};
}

}  // namespace

std::string format_integer(const Json& value) { return std::to_string(integer_or_zero(value)); }

std::string format_number(const Json& value) {
  double x = 0;
  if (value.is_number()) x = value.get<double>();
  // Non-numbers, NaN and infinities all print as 0.
  if (!std::isfinite(x) || x == 0) x = 0;  // also turns -0 into 0
  char buf[512];
  // Fixed notation with the shortest digits that read back as the same double; 512 bytes hold the
  // widest finite one.
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string format_date_ms(const Json& value, const std::string& style) {
  const std::int64_t ms = integer_or_zero(value);
  // Division by 1000 truncates rather than floors, so a negative value is accepted only when it is
  // an exact number of seconds.
  if (ms < 0 && ms % 1000 != 0)
    throw DateError("invalid date: " + std::to_string(ms) + " ms is not a whole second before 1970");
  const std::int64_t seconds = ms / 1000;  // exact for the negative values that remain
  // Example: 57600000 ms is 57600 s; adding 28800 gives 86400, which is day 1, so style "day"
  // answers 1970年1月2日.
  const std::int64_t days = floor_div(seconds + kSecondsEastOfUtc, kSecondsPerDay);
  const CivilDate d = civil_from_days(days);
  const std::string y = std::to_string(d.year);
  const std::string m = std::to_string(d.month);
  if (style == "day") return y + "年" + m + "月" + std::to_string(d.day) + "日";
  if (style == "month") return y + "年" + m + "月";
  if (style == "month1") return y + "." + m;
  if (style == "year") return y;
  return {};
}

std::vector<std::string> format_language_abilities(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& e : list) {
    std::string method;
    std::string level;
    if (e.is_object()) {
      if (const auto m = e.find("method"); m != e.end() && m->is_string()) method = m->get<std::string>();
      if (const auto l = e.find("level"); l != e.end() && l->is_string()) level = l->get<std::string>();
    }
    // Only the text after method's last slash is kept: "a/b/X" with level "L" gives "X L"; an
    // entry that is not an object still yields one line, a single space.
    const auto slash = method.rfind('/');
    const std::string tail = slash == std::string::npos ? method : method.substr(slash + 1);
    out.push_back(tail + " " + level);
  }
  return out;
}

}  // namespace quorvane::pdf
