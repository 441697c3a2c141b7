#include "app/design/core/icons/icon_utils.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarvik {

namespace {

std::atomic<std::uint64_t> nextIconId{0};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

/// Every value of `id="…"` (one or more characters other than a double quote), in order.
std::vector<std::string> collectIds(const std::string& body) {
  constexpr std::string_view kOpen = "id=\"";
  std::vector<std::string> ids;
  std::size_t at = 0;
  while ((at = body.find(kOpen, at)) != std::string::npos) {
    const std::size_t start = at + kOpen.size();
    const std::size_t end = body.find('"', start);
    if (end == std::string::npos) break;
    if (end > start) {
      std::string id = body.substr(start, end - start);
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
      at = end + 1;
    } else {
      at = start;
    }
  }
  return ids;
}

}  // namespace

std::string replaceIDs(const std::string& body) {
  const std::string prefix = "kuvo-icon-" + std::to_string(nextIconId.fetch_add(1));
  const std::vector<std::string> ids = collectIds(body);
  if (ids.empty()) return body;
  std::string out = body;
  for (const std::string& id : ids) {
    const std::string renamed = prefix + "-" + id;
    replaceAll(out, "id=\"" + id + "\"", "id=\"" + renamed + "\"");
    replaceAll(out, "url(#" + id + ")", "url(#" + renamed + ")");
    replaceAll(out, "href=\"#" + id + "\"", "href=\"#" + renamed + "\"");
    replaceAll(out, "xlink:href=\"#" + id + "\"", "xlink:href=\"#" + renamed + "\"");
  }
  return out;
}

std::string buildSvgString(const std::string& body, int viewBoxHeight, int viewBoxWidth,
                           double size) {
  const std::string drawn = coreDoubleText(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(viewBoxWidth) +
         " " + std::to_string(viewBoxHeight) + "\" width=\"" + drawn + "\" height=\"" + drawn +
         "\" aria-hidden=\"true\" role=\"img\">" + replaceIDs(body) + "</svg>";
}

}  // namespace tarvik
