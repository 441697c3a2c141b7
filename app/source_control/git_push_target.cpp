#include "app/source_control/git_push_target.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <regex>

namespace tarvik {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

}  // namespace

std::string GitPushTarget::label() const {
  constexpr std::string_view kHeads = "refs/heads/";
  const std::string_view ref = mergeRef;
  return remote + "/" + std::string(ref.starts_with(kHeads) ? ref.substr(kHeads.size()) : ref);
}

bool GitPushTarget::sameAs(const GitPushTarget* other) const {
  if (other == nullptr) return false;
  // The URLs are lines of git's output, so comparing the lists is comparing their text.
  return remote == other->remote && mergeRef == other->mergeRef && pushUrls == other->pushUrls;
}

std::optional<std::string> GitPushTarget::githubUri() const {
  if (pushUrls.size() != 1) return std::nullopt;
  std::string url = pushUrls.front();
  static const std::regex shortSsh(R"(^git@([^:/\s]+):(\S+)$)");
  std::smatch parts;
  if (std::regex_match(url, parts, shortSsh)) {
    if (lowered(parts[1].str()) != kGithubHost) return std::nullopt;
    url = std::string("https://") + kGithubHost + "/" + parts[2].str();
  }
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const auto& uri = *parsed;
  const auto scheme = lowered(uri.scheme());
  if (lowered(uri.encoded_host()) != kGithubHost) return std::nullopt;
  if (scheme != "https" && scheme != "ssh") return std::nullopt;
  if (uri.has_query() || uri.has_fragment()) return std::nullopt;
  std::string path(uri.encoded_path());
  if (path.ends_with(".git")) path.resize(path.size() - 4);
  static const std::regex ownerAndRepository(R"(^/[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+$)");
  if (!std::regex_match(path, ownerAndRepository)) return std::nullopt;
  return std::string("https://") + kGithubHost + path;
}

}  // namespace tarvik
