#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ferrow::helper {

/// The helper's own failures (policy, token, digest); carries only its message.
class WindowsHelperPolicyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// 43 characters of base64url, no padding: 32 bytes from the system's random source.
std::string makeSecureReadyToken();
std::string encodeBase64UrlNoPadding(const std::array<std::uint8_t, 32>& bytes);

std::array<std::uint8_t, 32> sha256Of(std::string_view bytes);
/// 64 lower-case hexadecimal digits.
std::string sha256HexOf(std::string_view bytes);
std::string hexLower(std::string_view bytes);

/// The real-time clock in milliseconds since 1970-01-01 00:00:00 UTC.
std::int64_t unixTimeMilliseconds();

enum class HelperEventType { information, error };

struct HelperEventRow {
  int id = 0;
  HelperEventType type = HelperEventType::information;
  std::string_view text;
  bool operator==(const HelperEventRow&) const = default;
};

inline constexpr std::size_t kHelperEventCount = 60;
inline constexpr const char* kHelperEventSource = "Ferrow.InstallHelper.ProtocolV1";

/// The row of the fixed event table at that index; none above the last row.
std::optional<HelperEventRow> helperEventRow(std::size_t index);
struct HelperSyslogEntry {
  int priority = 0;     // LOG_INFO or LOG_ERR
  std::string message;  // the event id, a space and the row's text
  bool operator==(const HelperSyslogEntry&) const = default;
};

/// What reportWindowsHelperEvent logs for that index; none above the last row.
std::optional<HelperSyslogEntry> helperSyslogEntry(std::size_t index);
/// Logs one row of the event table to syslog under kHelperEventSource, at LOG_INFO or
/// LOG_ERR by its type; an index past the table logs nothing. Never throws.
void reportWindowsHelperEvent(std::size_t index) noexcept;

/// What ignoreHelperFailure logs for `failure`: LOG_DEBUG and the reason, or LOG_ERR when the
/// failure is a broken invariant (`StateError`, `ArgumentError`). The failure's own text is
/// left out, since it may name protected paths.
HelperSyslogEntry ignoredHelperFailureEntry(std::string_view reason, const std::exception_ptr& failure);
/// Ends a `catch` that passes over a failure on purpose, saying why: clean-up while another
/// failure is reported, a probe that a later attempt repeats. Logs the current failure to
/// syslog as ignoredHelperFailureEntry says. A broken invariant is logged as an error rather
/// than rethrown, since these catches sit on clean-up paths and in destructors of a
/// privileged process, where a throw would end it half-way. `reason` must carry no secret and
/// no path. Never throws.
void ignoreHelperFailure(std::string_view reason) noexcept;

}  // namespace ferrow::helper
