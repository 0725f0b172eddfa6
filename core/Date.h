#pragma once
// An instant in time, as the platform-free code sees it: seconds since 1970-01-01 00:00:00 UTC as
// a double. Stored files that count from 2001-01-01 (the reference date) convert with
// `secondsSinceReference` / `fromReferenceSeconds`.

#include <chrono>
#include <compare>

namespace quill {

struct Date {
    double unixSeconds = 0.0;

    static constexpr double referenceOffset = 978307200.0;  // 2001-01-01T00:00:00Z

    static Date now() {
        using namespace std::chrono;
        return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
    }
    static constexpr Date fromReferenceSeconds(double s) { return Date{s + referenceOffset}; }
    constexpr double secondsSinceReference() const { return unixSeconds - referenceOffset; }
    // Seconds from `other` to this instant (positive when this is later).
    constexpr double timeIntervalSince(Date other) const { return unixSeconds - other.unixSeconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date{unixSeconds + seconds}; }

    friend constexpr auto operator<=>(Date, Date) = default;
};

}  // namespace quill
