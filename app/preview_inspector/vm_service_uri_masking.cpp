#include "app/preview_inspector/vm_service_uri_masking.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <boost/url/url_view.hpp>

#include <vector>

namespace tarvik {

std::string maskVmServiceUri(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return "<invalid>";
  const boost::urls::url_view& u = *parsed;
  std::vector<std::string> segments;
  for (const auto& segment : u.segments()) {
    if (!segment.empty()) segments.push_back(segment);
  }
  const bool endsInWs = !segments.empty() && segments.back() == "ws";
  if (endsInWs) segments.pop_back();
  std::string path;
  if (!segments.empty()) path = "<token>";
  if (endsInWs) path += path.empty() ? "ws" : "/ws";
  std::string host(u.host_address());
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  std::string out = std::string(u.scheme()) + "://" + host;
  if (u.has_port()) out += ":" + std::string(u.port());
  return out + "/" + path;
}

std::optional<std::string> normalizeVmServiceUri(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return std::nullopt;
  boost::urls::url u(*parsed);
  if (u.scheme() == "http") {
    u.set_scheme("ws");
  } else if (u.scheme() == "https") {
    u.set_scheme("wss");
  }
  u.remove_userinfo();
  u.remove_query();
  u.remove_fragment();
  std::string path(u.encoded_path());
  if (path.ends_with("/ws")) {
  } else if (path.ends_with("/")) {
    path += "ws";
  } else {
    path += "/ws";
  }
  u.set_encoded_path(path);
  return std::string(u.buffer());
}

bool isLoopbackVmServiceUri(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return false;
  const boost::urls::url_view& u = *parsed;
  if (u.scheme() != "ws" || u.has_userinfo() || !u.has_port()) return false;
  const std::string host(u.host_address());
  if (host != "localhost" && host != "127.0.0.1" && host != "::1") return false;
  const auto port = u.port_number();
  return port >= 1 && u.port().size() <= 5 && std::stoul(std::string(u.port())) <= 65535;
}

}  // namespace tarvik
