#include "install_helper/runtime/helper_services.hpp"

#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <sodium.h>
#include <syslog.h>

#include <ctime>

namespace ferrow::helper {

std::string encodeBase64UrlNoPadding(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    pending += 8;
    while (pending >= 6) {
      pending -= 6;
      out.push_back(kAlphabet[(bits >> pending) & 0x3F]);
    }
  }
  if (pending > 0) out.push_back(kAlphabet[(bits << (6 - pending)) & 0x3F]);
  if (out.size() != 43) throw WindowsHelperPolicyError("secure ready token encoding failed");
  return out;
}

std::string makeSecureReadyToken() {
  if (sodium_init() < 0) throw WindowsHelperPolicyError("secure ready token generation failed");
  std::array<std::uint8_t, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string token = encodeBase64UrlNoPadding(bytes);
  sodium_memzero(bytes.data(), bytes.size());
  return token;
}

std::array<std::uint8_t, 32> sha256Of(std::string_view bytes) {
  try {
    return tarvik::platform::sha256(bytes);
  } catch (const std::exception&) {
    throw WindowsHelperPolicyError("Windows helper SHA-256 failed");
  }
}

std::string sha256HexOf(std::string_view bytes) {
  const auto digest = sha256Of(bytes);
  return tarvik::platform::toHex(digest.data(), digest.size());
}

std::string hexLower(std::string_view bytes) {
  return tarvik::platform::toHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::int64_t unixTimeMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

namespace helper_events_detail {

constexpr HelperEventType kInfo = HelperEventType::information;
constexpr HelperEventType kError = HelperEventType::error;

struct EventEntry {
  HelperEventType type;
  const char* text;
};

constexpr EventEntry kEvents[kHelperEventCount] = {
    {kInfo, "helper scheduled"},
    {kInfo, "waiting for parent process"},
    {kInfo, "parent process exited"},
    {kInfo, "staging path validation"},
    {kInfo, "backup start"},
    {kInfo, "backup success"},
    {kError, "backup failure"},
    {kInfo, "move start"},
    {kInfo, "move success"},
    {kError, "move failure"},
    {kInfo, "rollback start"},
    {kInfo, "rollback success"},
    {kError, "rollback failure"},
    {kInfo, "cleanup start"},
    {kInfo, "cleanup success"},
    {kError, "cleanup failure"},
    {kInfo, "relaunch attempt"},
    {kError, "portable bootstrap failure"},
    {kError, "portable recovery host failure"},
    {kError, "portable session failure"},
    {kError, "portable recovery authority failure"},
    {kError, "portable recovery source failure"},
    {kError, "portable recovery storage failure"},
    {kError, "portable recovery artifact failure"},
    {kError, "portable authorization failure"},
    {kError, "portable preparation failure"},
    {kError, "portable request validation failure"},
    {kError, "portable caller identity failure"},
    {kError, "portable target authority failure"},
    {kError, "portable stage authorization failure"},
    {kError, "portable target request failure"},
    {kError, "portable target executable identity failure"},
    {kError, "portable target caller root failure"},
    {kError, "portable target read authority failure"},
    {kError, "portable parent mutation authority failure"},
    {kError, "portable target marker failure"},
    {kError, "portable directory handle failure"},
    {kError, "portable security descriptor failure"},
    {kError, "portable caller token failure"},
    {kError, "portable impersonation token failure"},
    {kError, "portable access check failure"},
    {kError, "portable directory access denied"},
    {kError, "portable stage provenance failure"},
    {kError, "portable stage manifest failure"},
    {kError, "portable stage request binding failure"},
    {kError, "portable stage restage failure"},
    {kError, "portable stage payload identity failure"},
    {kError, "protected authorization failure"},
    {kError, "protected request validation failure"},
    {kError, "protected target authority failure"},
    {kError, "protected stage authorization failure"},
    {kError, "protected payload preparation failure"},
    {kError, "protected transaction construction failure"},
    {kError, "protected preparation failure"},
    {kError, "protected journal validation failure"},
    {kError, "protected artifact verification failure"},
    {kError, "protected endpoint binding failure"},
    {kError, "protected recovery storage failure"},
    {kError, "protected recovery host failure"},
    {kError, "protected activation failure"},
};

}  // namespace helper_events_detail

std::optional<HelperEventRow> helperEventRow(std::size_t index) {
  if (index >= kHelperEventCount) return std::nullopt;
  const auto& entry = helper_events_detail::kEvents[index];
  return HelperEventRow{1000 + static_cast<int>(index), entry.type, entry.text};
}

std::optional<HelperSyslogEntry> helperSyslogEntry(std::size_t index) {
  const auto row = helperEventRow(index);
  if (!row) return std::nullopt;
  return HelperSyslogEntry{row->type == HelperEventType::error ? LOG_ERR : LOG_INFO,
                           std::to_string(row->id) + " " + std::string(row->text)};
}

void reportWindowsHelperEvent(std::size_t index) noexcept {
  try {
    const auto entry = helperSyslogEntry(index);
    if (!entry) return;
    openlog(kHelperEventSource, LOG_PID, LOG_USER);
    syslog(entry->priority, "%s", entry->message.c_str());
    closelog();
  } catch (...) {
    // Reporting an event never fails the helper.
  }
}

HelperSyslogEntry ignoredHelperFailureEntry(std::string_view reason, const std::exception_ptr& failure) {
  bool invariant = false;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const tarvik::platform::StateError&) {
      invariant = true;
    } catch (const tarvik::platform::ArgumentError&) {
      invariant = true;
    } catch (...) {
      invariant = false;
    }
  }
  if (invariant) {
    return HelperSyslogEntry{LOG_ERR, "ferrow: broken invariant passed over (" + std::string(reason) + ")"};
  }
  return HelperSyslogEntry{LOG_DEBUG, "ferrow: ignored failure (" + std::string(reason) + ")"};
}

void ignoreHelperFailure(std::string_view reason) noexcept {
  try {
    const auto entry = ignoredHelperFailureEntry(reason, std::current_exception());
    ::syslog(entry.priority, "%s", entry.message.c_str());
  } catch (...) {
    // Out of memory for the line: the helper goes on without it.
    ::syslog(LOG_DEBUG, "ferrow: ignored failure");
  }
}

}  // namespace ferrow::helper
