// Local wall-clock time to UTC by the zone's rules of that day: summer and
// winter time, a date that moves back over midnight and the year's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/Time.h"

namespace pvpad::platform {
namespace {

TEST(LocalToUtc, ZonesSummerAndWinterTime) {
  struct TZoneRow {
    const char* tz;
    LocalTime local;
    LocalTime utc;  // milliseconds kept, day of week recomputed (0 Sunday)
  };
  const TZoneRow rows[] = {
      {"Europe/Berlin", {2025, 7, 15, 12, 0, 0, 250, 0}, {2025, 7, 15, 10, 0, 0, 250, 2}},
      {"Europe/Berlin", {2025, 1, 15, 12, 0, 0, 0, 0}, {2025, 1, 15, 11, 0, 0, 0, 3}},
      {"Europe/Berlin", {2025, 1, 1, 0, 30, 15, 0, 0}, {2024, 12, 31, 23, 30, 15, 0, 2}},
      {"America/New_York", {2025, 7, 15, 20, 0, 0, 0, 0}, {2025, 7, 16, 0, 0, 0, 0, 3}},
      {"UTC", {2061, 2, 28, 23, 59, 59, 0, 0}, {2061, 2, 28, 23, 59, 59, 0, 1}},
  };
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const TZoneRow& r : rows) {
    SCOPED_TRACE(std::string(r.tz) + " " + std::to_string(r.local.month));
    setenv("TZ", r.tz, 1);
    tzset();
    LocalTime utc{};
    ASSERT_TRUE(LocalToUtc(r.local, utc));
    EXPECT_EQ(utc.year, r.utc.year);
    EXPECT_EQ(utc.month, r.utc.month);
    EXPECT_EQ(utc.day, r.utc.day);
    EXPECT_EQ(utc.hour, r.utc.hour);
    EXPECT_EQ(utc.minute, r.utc.minute);
    EXPECT_EQ(utc.second, r.utc.second);
    EXPECT_EQ(utc.millisecond, r.utc.millisecond);
    EXPECT_EQ(utc.dayOfWeek, r.utc.dayOfWeek);
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace pvpad::platform
