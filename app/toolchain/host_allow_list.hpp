#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The host names an agent may reach, normalised, in first-seen order. Membership is
/// exact: an allowed name does not allow its subdomains.
class HostAllowList {
 public:
  HostAllowList() = default;
  /// Normalises each host; empty results are dropped and duplicates keep their first
  /// position.
  explicit HostAllowList(const std::vector<std::string>& hosts);

  /// Trimmed; a bracketed IPv6 address up to its "]" (nothing without one); otherwise a
  /// single ":" and what follows are cut; lower-cased, trailing dots removed.
  static std::string normalizeHost(std::string_view host);

  bool allows(std::string_view host) const;
  bool isEmpty() const { return hosts_.empty(); }
  const std::vector<std::string>& hosts() const { return hosts_; }
  /// "HostAllowList(" count " hosts)".
  std::string toString() const;

  /// Equal when both hold the same hosts, in any order.
  bool operator==(const HostAllowList& other) const;

 private:
  std::vector<std::string> hosts_;
};

inline std::ostream& operator<<(std::ostream& out, const HostAllowList& list) { return out << list.toString(); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::HostAllowList> {
  std::size_t operator()(const tarvik::HostAllowList& list) const {
    std::size_t sum = list.hosts().size();
    for (const auto& h : list.hosts()) sum += std::hash<std::string>{}(h);
    return sum;
  }
};
