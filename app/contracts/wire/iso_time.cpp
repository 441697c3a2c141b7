#include "app/contracts/wire/iso_time.hpp"

#include "platform/base/errors.hpp"

#include <ctime>

#include <cstdio>

namespace tarvik {
namespace {

using namespace std::chrono;

[[noreturn]] void invalid(std::string_view text) {
  throw platform::FormatError("ISO-8601 시각이 아니다: " + std::string(text));
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[pos_]; }
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool digitsAhead(std::size_t n) const {
    if (pos_ + n > text_.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (text_[pos_ + i] < '0' || text_[pos_ + i] > '9') return false;
    }
    return true;
  }
  int number(std::size_t n) {
    if (!digitsAhead(n)) invalid(text_);
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (text_[pos_++] - '0');
    return value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

DateTime DateTime::nowLocal() {
  return DateTime{time_point_cast<microseconds>(system_clock::now()), false};
}

DateTime DateTime::nowUtc() { return DateTime{time_point_cast<microseconds>(system_clock::now()), true}; }

std::string formatIsoDateTime(const DateTime& time) {
  const auto seconds = floor<std::chrono::seconds>(time.instant);
  const auto micros = (time.instant - seconds).count();
  const std::time_t t = seconds.time_since_epoch().count();
  std::tm fields{};
  if (time.isUtc) {
    gmtime_r(&t, &fields);
  } else {
    localtime_r(&t, &fields);
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, static_cast<int>(micros / 1000));
  std::string out(buffer);
  if (micros % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(micros % 1000));
    out += buffer;
  }
  if (time.isUtc) out += 'Z';
  return out;
}

DateTime parseIsoDateTime(std::string_view text) {
  Reader in(text);
  const bool negativeYear = in.accept('-');
  if (!negativeYear) in.accept('+');
  int year = in.number(4);
  if (negativeYear) year = -year;
  const bool extended = in.accept('-');
  const int month = in.number(2);
  if (extended && !in.accept('-')) invalid(text);
  const int day = in.number(2);
  int hour = 0, minute = 0, second = 0;
  long long micros = 0;
  bool utc = false;
  long offsetSeconds = 0;
  bool hasZone = false;
  if (in.accept('T') || in.accept(' ')) {
    hour = in.number(2);
    const bool colon = in.accept(':');
    if (in.digitsAhead(2)) {
      minute = in.number(2);
      if ((!colon || in.accept(':')) && in.digitsAhead(2)) {
        second = in.number(2);
        if (in.accept('.') || in.accept(',')) {
          int digits = 0;
          long long value = 0;
          while (in.digitsAhead(1)) {
            const int d = in.number(1);
            if (digits < 6) {
              value = value * 10 + d;
              ++digits;
            }
          }
          if (digits == 0) invalid(text);
          while (digits++ < 6) value *= 10;
          micros = value;
        }
      }
    } else if (colon) {
      invalid(text);
    }
    if (in.accept('Z') || in.accept('z')) {
      utc = true;
      hasZone = true;
    } else if (in.peek() == '+' || in.peek() == '-') {
      const int sign = in.accept('-') ? -1 : (in.accept('+'), 1);
      const int oh = in.number(2);
      int om = 0;
      if (in.accept(':')) {
        om = in.number(2);
      } else if (in.digitsAhead(2)) {
        om = in.number(2);
      }
      offsetSeconds = sign * (oh * 3600L + om * 60L);
      utc = true;
      hasZone = true;
    }
  }
  if (!in.done()) invalid(text);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59) invalid(text);
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) invalid(text);
  if (hasZone) {
    const auto instant = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + microseconds(micros) -
                         seconds(offsetSeconds);
    return DateTime{time_point_cast<microseconds>(instant), utc};
  }
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  const std::time_t t = std::mktime(&fields);
  // Through whole seconds: the system clock counts nanoseconds, which overflow after 2262.
  return DateTime{time_point_cast<microseconds>(sys_seconds(seconds(t))) + microseconds(micros), false};
}

std::optional<std::chrono::system_clock::time_point> parseIsoWallTime(std::string_view text) {
  using namespace std::chrono;
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  std::size_t pos = 10;
  long long nanos = 0;
  int offsetMinutes = 0;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
    ++pos;
    if (!digits(text, pos, 2, hour) || pos + 2 >= text.size() || text[pos + 2] != ':' ||
        !digits(text, pos + 3, 2, minute)) {
      return std::nullopt;
    }
    pos += 5;
    if (pos < text.size() && text[pos] == ':') {
      if (!digits(text, pos + 1, 2, second)) return std::nullopt;
      pos += 3;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        std::size_t count = 0;
        long long scale = 100'000'000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          if (count < 9) {
            nanos += (text[pos] - '0') * scale;
            scale /= 10;
          }
          ++count;
          ++pos;
        }
        if (count == 0) return std::nullopt;
      }
    }
    if (pos < text.size()) {
      const char zone = text[pos];
      if (zone == 'Z' || zone == 'z') {
        ++pos;
      } else if (zone == '+' || zone == '-') {
        int oh, om = 0;
        if (!digits(text, pos + 1, 2, oh)) return std::nullopt;
        pos += 3;
        if (pos < text.size()) {
          if (text[pos] == ':') ++pos;
          if (!digits(text, pos, 2, om)) return std::nullopt;
          pos += 2;
        }
        offsetMinutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
      } else {
        return std::nullopt;
      }
    }
    if (pos != text.size()) return std::nullopt;
  }
  const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  auto time = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + nanoseconds(nanos) -
              minutes(offsetMinutes);
  return time_point_cast<system_clock::duration>(time);
}

std::string formatIsoWallTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto millis = time_point_cast<milliseconds>(time);
  const auto dayPoint = floor<days>(millis);
  const year_month_day date(dayPoint);
  const hh_mm_ss clock(millis - dayPoint);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return buffer;
}

}  // namespace tarvik
