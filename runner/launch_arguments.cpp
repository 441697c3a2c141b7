#include "runner/launch_arguments.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik::runner {

std::vector<std::string> launchArguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    out.emplace_back(platform::isValidUtf8(arg) ? std::string(arg) : std::string());
  }
  return out;
}

bool hasAppLinkScheme(std::string_view text) {
  constexpr std::string_view scheme = "tarvik:";
  return text.size() >= scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), text.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::optional<std::string> launchLink(const std::vector<std::string>& arguments) {
  auto it = std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) { return hasAppLinkScheme(a); });
  if (it == arguments.end()) return std::nullopt;
  return *it;
}

}  // namespace tarvik::runner
