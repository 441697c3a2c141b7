#include "app/projects/deployment_connection.hpp"

#include "app/projects/deployment_models.hpp"
#include "platform/text/utf8.hpp"

#include <algorithm>

namespace tarvik {
namespace {

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}
bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isRepositorySegment(std::string_view segment) {
  return !segment.empty() && isAlnum(segment.front()) && std::all_of(segment.begin(), segment.end(), isNameChar);
}

bool isRepository(std::string_view text) {
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  return isRepositorySegment(text.substr(0, slash)) && isRepositorySegment(text.substr(slash + 1));
}

bool isWorkflowFile(std::string_view text) {
  if (!std::all_of(text.begin(), text.end(), isNameChar)) return false;
  for (std::string_view ext : {".yml", ".yaml"}) {
    if (text.size() > ext.size() && text.ends_with(ext)) return true;
  }
  return false;
}

bool isWorkflowRef(std::string_view text) {
  if (text.empty() || !platform::isValidUtf8(text) || platform::utf16Length(text) > 200) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

}  // namespace

DeploymentConnection::DeploymentConnection(std::string repository, std::string workflowFile, std::string workflowRef)
    : repository_(std::move(repository)), workflowFile_(std::move(workflowFile)), workflowRef_(std::move(workflowRef)) {
  if (!isRepository(repository_) || !isWorkflowFile(workflowFile_) || !isWorkflowRef(workflowRef_)) {
    throw DeploymentFailure(DeploymentFailureKind::invalid);
  }
}

std::vector<std::string> DeploymentConnection::apiPath() const {
  auto slash = repository_.find('/');
  return {"repos", repository_.substr(0, slash), repository_.substr(slash + 1)};
}

}  // namespace tarvik
