#pragma once

#include "app/terminal/run_output_lines.hpp"

namespace tarvik {

/// The loopback http or https address at which a run serves its page.
class FlutterPreviewUrlParser {
 public:
  /// Flutter web apps print "... is being served at <address>".
  static constexpr std::string_view kFlutterPattern = R"(\bis being served at\s+(https?://\S+))";
  /// Jaspr sites print "Serving at <address>".
  static constexpr std::string_view kJasprPattern = R"(\bServing at\s+(https?://\S+))";

  explicit FlutterPreviewUrlParser(std::string_view pattern) : parser_(pattern, {"http", "https"}) {}
  /// The last accepted address among the lines `chunk` completed.
  std::optional<std::string> add(std::string_view chunk) { return parser_.add(chunk); }

 private:
  LoopbackAddressParser parser_;
};

}  // namespace tarvik
