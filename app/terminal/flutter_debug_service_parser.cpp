#include "app/terminal/flutter_debug_service_parser.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace tarvik {

std::string FlutterDebugServiceParser::mask(std::string_view uri) {
  const auto parsed = boost::urls::parse_uri(uri);
  if (!parsed) return "***";
  const boost::urls::url_view& u = *parsed;
  std::string out = std::string(u.scheme()) + "://" + std::string(u.encoded_host_and_port()) + "/";
  bool first = true;
  for (const auto& segment : u.segments()) {
    if (!first) out += "/";
    first = false;
    out += segment == "ws" ? "ws" : "***";
  }
  return out;
}

}  // namespace tarvik
