#include "app/workspace/workspace_mutation_lane.hpp"

namespace tarvik {

WorkspaceMutationLane::WorkspaceMutationLane(const std::filesystem::path& root) : root_(canonicalize(root)) {}

WorkspaceMutationLane WorkspaceMutationLane::ofCanonical(std::string canonicalRoot) {
  return WorkspaceMutationLane(Canonical{}, std::move(canonicalRoot));
}

std::string WorkspaceMutationLane::canonicalize(const std::filesystem::path& root) {
  const auto absolute = std::filesystem::absolute(root).lexically_normal();
  std::error_code error;
  auto canonical = std::filesystem::canonical(absolute, error);
  auto text = (error ? absolute : canonical).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

platform::SerialLane& WorkspaceMutationLane::lanes() {
  static platform::SerialLane* lanes = new platform::SerialLane();
  return *lanes;
}

awaitable<void> WorkspaceMutationLane::drain() {
  auto nothing = []() -> awaitable<void> { co_return; };
  co_await lanes().run(root_, nothing);
}

}  // namespace tarvik
