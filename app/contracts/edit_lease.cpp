#include "app/contracts/edit_lease.hpp"

#include "platform/base/errors.hpp"

#include <cstdio>

namespace tarvik {
namespace {

std::string joined(const std::vector<std::string>& paths) {
  std::string out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ", ";
    out += paths[i];
  }
  return out;
}

}  // namespace

EditLease::EditLease(std::string ownerTaskId, std::string ownerSessionId, TimePoint renewedAt)
    : ownerTaskId_(std::move(ownerTaskId)), ownerSessionId_(std::move(ownerSessionId)), renewedAt_(renewedAt) {
  if (ownerTaskId_.empty()) throw platform::ArgumentError("ownerTaskId", "비어 있을 수 없다");
  if (ownerSessionId_.empty()) {
    throw platform::ArgumentError("ownerSessionId", "비어 있을 수 없다 — 세션이 끝날 때 그 세션의 리스를 찾아 푸는 열쇠다");
  }
}

std::string EditLease::toString() const {
  return "EditLease(task=" + ownerTaskId_ + ", session=" + ownerSessionId_ + ", at=" + formatUtcTime(renewedAt_) + ")";
}

std::string formatUtcTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto micros = floor<microseconds>(time);
  const auto days = floor<std::chrono::days>(micros);
  const year_month_day date{days};
  const hh_mm_ss clock{micros - days};
  const auto fraction = clock.subseconds().count();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d.%03lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<long long>(fraction / 1000));
  std::string out = buffer;
  if (fraction % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, "%03lld", static_cast<long long>(fraction % 1000));
    out += buffer;
  }
  return out + "Z";
}

EditLeaseRevokedException::EditLeaseRevokedException(std::vector<std::string> paths, std::string taskId,
                                                     std::string reason)
    : std::runtime_error("EditLeaseRevokedException(" + joined(paths) + ", task=" + taskId + "): " + reason),
      paths_(std::move(paths)),
      taskId_(std::move(taskId)),
      reason_(std::move(reason)) {}

}  // namespace tarvik
