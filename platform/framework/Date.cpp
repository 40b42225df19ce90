/*
 * Turns a count of local wall-clock seconds since 1904 into calendar fields and back. Both
 * directions pass through a day number that is 0 on 1970-01-01, so the 1904 offset is taken off or
 * added at the edges. Readers call Split; a setter calls Split, changes one field and hands the
 * set to Assign, which carries and stores a new total. The time zone matters only where a system
 * clock time comes in or goes out.
 */
#include "platform/framework/Date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace fw {

namespace {

// Far beyond any date the program meets; keeps the arithmetic in range.
constexpr double kLimit = 1.0e15;

// Rounds towards minus infinity, where plain division rounds towards zero. Second -1 must fall on
// day -1 at 23:59:59, so floorDiv(-1, 86400) is -1, not 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // The year is counted from March, which puts the leap day last. 2008-01-05 becomes year 2007,
    // era 5, yoe 7, doy 310, doe 2866, and so day 13883.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &y, int &m, int &d) {
    z += 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. For doe 1460, a 29 February, 1459 / 365
    // gives year 3; undivided by the correction it would already be year 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

// Casting NaN or a huge double to an integer is undefined, and SetTotalSeconds stores what it
// gets, so the total is clamped before use. NaN becomes 0, the start of 1904.
double clampTotal(double t) {
    if (std::isnan(t))
        return 0;
    if (t > kLimit)
        return kLimit;
    if (t < -kLimit)
        return -kLimit;
    return t;
}

// The time zone is applied by localtime_r; its fields are then counted as if each day had 86400
// seconds, which gives wall-clock time.
double localTotalOf(std::time_t secs, double fraction) {
    std::tm tm{};
    localtime_r(&secs, &tm);
    const std::int64_t days = daysFromCivil(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday);
    const double wall = static_cast<double>(days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
    return wall + Date::kUnixEpochSeconds + fraction;
}

std::string twoDigits(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", v);
    return buf;
}

} // namespace

Date::Date() : Date(FromSystemTime(std::chrono::system_clock::now())) {}

Date Date::FromTotalSeconds(double totalSeconds) {
    return Date(totalSeconds);
}

Date Date::FromSystemTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto since = t.time_since_epoch();
    // Rounding down keeps the fraction in 0 to below 1 before 1970 too: -0.25 s becomes second -1
    // and fraction 0.75.
    const auto whole = floor<seconds>(since);
    const double fraction = duration<double>(since - whole).count();
    return Date(localTotalOf(static_cast<std::time_t>(whole.count()), fraction));
}

Date Date::FromFields(int year, int month, int day, int hour, int minute, int second) {
    // Starting from a whole total gives Assign no fraction to carry over.
    Date d(0.0);
    d.Assign(Fields{year, month, day, hour, minute, second});
    return d;
}

std::chrono::system_clock::time_point Date::ToSystemTime() const {
    const Fields f = Split();
    std::tm tm{};
    tm.tm_year = static_cast<int>(f.year - 1900);
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // Lets mktime work out whether daylight saving time applies at that date.
    tm.tm_isdst = -1;
    const std::time_t secs = std::mktime(&tm);
    const double t = clampTotal(total_);
    const double fraction = t - std::floor(t);
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(secs) + duration<double>(fraction)));
}

Date::Fields Date::Split() const {
    const double t = clampTotal(total_);
    const auto secs = static_cast<std::int64_t>(std::floor(t)) - static_cast<std::int64_t>(kUnixEpochSeconds);
    const std::int64_t days = floorDiv(secs, 86400);
    // Between 0 and 86399 even for negative secs; 32707 splits into 9:05:07.
    const std::int64_t rem = secs - days * 86400;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(rem / 3600);
    f.minute = static_cast<int>(rem % 3600 / 60);
    f.second = static_cast<int>(rem % 60);
    return f;
}

void Date::Assign(const Fields &f) {
    const double t = clampTotal(total_);
    const double fraction = t - std::floor(t);
    // Months are carried first: month 13 of 2008 gives index 24108, which is month 1 of 2009.
    const std::int64_t monthIndex = f.year * 12 + (f.month - 1);
    const std::int64_t year = floorDiv(monthIndex, 12);
    const int month = static_cast<int>(monthIndex - year * 12) + 1;
    // Days count on from the first of the month, so a day past its end runs over. SetMonth(2) on
    // 2008-01-31 gives 2008-03-02, which makes the order of setter calls matter.
    const std::int64_t days = daysFromCivil(year, month, 1) + (f.day - 1);
    const std::int64_t secs = days * 86400 + static_cast<std::int64_t>(f.hour) * 3600 +
                              static_cast<std::int64_t>(f.minute) * 60 + f.second;
    total_ = clampTotal(static_cast<double>(secs) + kUnixEpochSeconds + fraction);
}

int Date::Year() const {
    return static_cast<int>(Split().year);
}
int Date::Month() const {
    return Split().month;
}
int Date::Day() const {
    return Split().day;
}
int Date::Hour() const {
    return Split().hour;
}
int Date::Minute() const {
    return Split().minute;
}
int Date::Second() const {
    return Split().second;
}

int Date::DayOfWeek() const {
    const double t = clampTotal(total_);
    const auto secs = static_cast<std::int64_t>(std::floor(t)) - static_cast<std::int64_t>(kUnixEpochSeconds);
    // The remainder can be negative before 1970, hence the second modulo in the result: day -5
    // gives 6, then 7, a Saturday.
    const std::int64_t days = floorDiv(secs, 86400);
    // 1970-01-01 was a Thursday (5 when Sunday is 1).
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

int Date::DayOfYear() const {
    const Fields f = Split();
    return static_cast<int>(daysFromCivil(f.year, f.month, f.day) - daysFromCivil(f.year, 1, 1)) + 1;
}

void Date::SetYear(int v) {
    Fields f = Split();
    f.year = v;
    Assign(f);
}
void Date::SetMonth(int v) {
    Fields f = Split();
    f.month = v;
    Assign(f);
}
void Date::SetDay(int v) {
    Fields f = Split();
    f.day = v;
    Assign(f);
}
void Date::SetHour(int v) {
    Fields f = Split();
    f.hour = v;
    Assign(f);
}
void Date::SetMinute(int v) {
    Fields f = Split();
    f.minute = v;
    Assign(f);
}
void Date::SetSecond(int v) {
    Fields f = Split();
    f.second = v;
    Assign(f);
}

std::string Date::ShortDate() const {
    const Fields f = Split();
    return std::to_string(f.year) + "/" + twoDigits(f.month) + "/" + twoDigits(f.day);
}

std::string Date::ShortTime() const {
    const Fields f = Split();
    return std::to_string(f.hour) + ":" + twoDigits(f.minute);
}

std::string Date::LongTime() const {
    const Fields f = Split();
    return std::to_string(f.hour) + ":" + twoDigits(f.minute) + ":" + twoDigits(f.second);
}

std::string Date::SQLDateTime() const {
    const Fields f = Split();
    return std::to_string(f.year) + "-" + twoDigits(f.month) + "-" + twoDigits(f.day) + " " +
           twoDigits(f.hour) + ":" + twoDigits(f.minute) + ":" + twoDigits(f.second);
}

} // namespace fw
