#include "app/search/replace_all.hpp"

#include "app/editor/code_line_editing_controller.hpp"
#include "app/editor/editor_document.hpp"

#include <exception>

namespace tarvik {

std::string replaceAllInText(std::string_view text, const SearchPattern& pattern, bool preserveCase,
                             std::string_view replacement) {
  std::string out;
  std::size_t copied = 0;
  for (const auto& match : pattern.allMatches(text)) {
    out.append(text.substr(copied, match.start - copied));
    if (preserveCase) {
      out += preserveCaseOf(text.substr(match.start, match.length), replacement);
    } else {
      out.append(replacement);
    }
    copied = match.start + match.length;
  }
  out.append(text.substr(copied));
  return out;
}

awaitable<ReplaceAllReport> replaceAllInBuffers(ReplaceAllPorts ports, std::vector<std::string> paths,
                                                SearchPattern pattern, bool preserveCase, std::string replacement) {
  ReplaceAllReport report;
  for (const auto& path : paths) {
    const bool opened = co_await ports.open(path);
    if (!opened) {
      report.failures.push_back({.path = path, .message = std::string(kReplaceOpenFailed)});
      continue;
    }
    const auto document = ports.find(path);
    if (!document) {
      report.failures.push_back({.path = path, .message = std::string(kReplaceNoBuffer)});
      continue;
    }
    const std::string before = document->controller().text();
    std::string after;
    try {
      after = replaceAllInText(before, pattern, preserveCase, replacement);
    } catch (const std::exception& error) {
      // An expression too costly for this file leaves it unchanged and says so.
      report.failures.push_back({.path = path, .message = error.what()});
      continue;
    }
    if (after == before) continue;
    // A replacement does not bring back a file that went outside, as its save would.
    const auto change = document->buffer().externalChange;
    const bool fileWent = change == DocumentExternalChange::deleted || change == DocumentExternalChange::renamed;
    CodeLineEditingValue value;
    value.lines = CodeLineEditingController::splitLines(after);
    document->controller().runRevocableReplace(std::move(value));
    if (fileWent) {
      report.failures.push_back({.path = path, .message = std::string(kReplaceFileWent)});
      continue;
    }
    const auto saved = co_await ports.save(path);
    if (const auto* failed = std::get_if<HumanWriteFailed>(&saved)) {
      report.failures.push_back({.path = path, .message = failed->message});
    }
  }
  co_return report;
}

}  // namespace tarvik
