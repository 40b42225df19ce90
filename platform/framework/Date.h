#pragma once
// The framework's date: a point in time held as its total-seconds count, the
// seconds since 1904-01-01 00:00:00 on the local clock (wall-clock time of the
// machine's time zone), in a double. The fields are that wall-clock time broken
// down in the proleptic Gregorian calendar; setting a field out of its range
// carries into the next larger one (month 13 is January of the next year, day 0
// the last day of the previous month).
#include <chrono>
#include <cstdint>
#include <string>

namespace fw {

class Date {
public:
    // Seconds from 1904-01-01 00:00:00 to 1970-01-01 00:00:00.
    static constexpr double kUnixEpochSeconds = 2082844800.0;

    // Now, on the local clock.
    Date();
    // The date whose total-seconds count is totalSeconds.
    static Date FromTotalSeconds(double totalSeconds);
    static Date Now() { return Date(); }
    // The date of a point of the system clock (converted to the local clock).
    static Date FromSystemTime(std::chrono::system_clock::time_point t);
    // The local wall-clock fields (month 1-12, day 1-31, hour 0-23, ...), carried
    // like the setters do.
    static Date FromFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    double TotalSeconds() const { return total_; }
    void SetTotalSeconds(double seconds) { total_ = seconds; }

    // The point of the system clock this local wall-clock time stands for (with
    // the time zone's offset at that date).
    std::chrono::system_clock::time_point ToSystemTime() const;

    int Year() const;
    int Month() const;     // 1 to 12
    int Day() const;       // 1 to 31
    int Hour() const;      // 0 to 23
    int Minute() const;    // 0 to 59
    int Second() const;    // 0 to 59
    int DayOfWeek() const; // 1 Sunday to 7 Saturday
    int DayOfYear() const; // 1 to 366

    // Each setter keeps the other fields and the fraction of the second.
    void SetYear(int v);
    void SetMonth(int v);
    void SetDay(int v);
    void SetHour(int v);
    void SetMinute(int v);
    void SetSecond(int v);

    // "2008/01/05" (year, month and day with zeros to two digits).
    std::string ShortDate() const;
    // "9:05" (hour without leading zero, minute with two digits).
    std::string ShortTime() const;
    // "9:05:07".
    std::string LongTime() const;
    // "2008-01-05 09:05:07".
    std::string SQLDateTime() const;

    friend bool operator==(const Date &a, const Date &b) { return a.total_ == b.total_; }

private:
    explicit Date(double total) : total_(total) {}
    struct Fields {
        std::int64_t year;
        int month, day, hour, minute, second;
    };
    Fields Split() const;
    void Assign(const Fields &f);

    double total_ = 0;
};

} // namespace fw
