#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The repository, workflow file and workflow ref that deploy an app. The constructor
/// refuses a value that breaks its shape with `DeploymentFailure` `invalid`.
class DeploymentConnection {
 public:
  DeploymentConnection(std::string repository, std::string workflowFile, std::string workflowRef);

  const std::string& repository() const { return repository_; }
  const std::string& workflowFile() const { return workflowFile_; }
  const std::string& workflowRef() const { return workflowRef_; }
  /// "repos", owner, name: the repository's path in the GitHub REST API.
  std::vector<std::string> apiPath() const;

  bool operator==(const DeploymentConnection&) const = default;

 private:
  std::string repository_;
  std::string workflowFile_;
  std::string workflowRef_;
};

}  // namespace tarvik
