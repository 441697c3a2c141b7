#include "app/toolchain/host_allow_list.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {

HostAllowList::HostAllowList(const std::vector<std::string>& hosts) {
  for (const auto& host : hosts) {
    auto normal = normalizeHost(host);
    if (normal.empty() || std::find(hosts_.begin(), hosts_.end(), normal) != hosts_.end()) continue;
    hosts_.push_back(std::move(normal));
  }
}

std::string HostAllowList::normalizeHost(std::string_view host) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = host.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  host = host.substr(first, host.find_last_not_of(blanks) - first + 1);
  std::string out;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return {};
    out = host.substr(0, close + 1);
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    out = host.substr(0, host.find(':'));
  } else {
    out = host;
  }
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool HostAllowList::allows(std::string_view host) const {
  const auto normal = normalizeHost(host);
  return !normal.empty() && std::find(hosts_.begin(), hosts_.end(), normal) != hosts_.end();
}

std::string HostAllowList::toString() const { return "HostAllowList(" + std::to_string(hosts_.size()) + " hosts)"; }

bool HostAllowList::operator==(const HostAllowList& other) const {
  return hosts_.size() == other.hosts_.size() &&
         std::all_of(hosts_.begin(), hosts_.end(), [&](const std::string& h) {
           return std::find(other.hosts_.begin(), other.hosts_.end(), h) != other.hosts_.end();
         });
}

}  // namespace tarvik
