#pragma once

#include "app/toolchain/process_launch_request.hpp"
#include "app/toolchain/sandbox_profile.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The names of the parent's environment that a child may see. Windows matches names
/// ignoring case; Linux matches them exactly.
class EnvironmentWhitelist {
 public:
  /// The names every child may get, then the terminal names when `terminal`, then the
  /// platform's own names; prefixes {"LC_"}.
  static EnvironmentWhitelist forPlatform(DesktopPlatform platform, bool terminal = false);

  bool allows(std::string_view name) const;
  /// The entries whose names pass, in the given order, names and values unchanged.
  EnvironmentMap filter(const EnvironmentMap& variables) const;

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& prefixes() const { return prefixes_; }
  DesktopPlatform platform() const { return platform_; }

 private:
  EnvironmentWhitelist(std::vector<std::string> names, DesktopPlatform platform);
  bool matches(std::string_view name) const;

  std::vector<std::string> names_;
  std::vector<std::string> prefixes_{"LC_"};
  DesktopPlatform platform_;
};

/// A launch asked for a variable outside the allow list.
class EnvironmentNotAllowed : public std::runtime_error {
 public:
  explicit EnvironmentNotAllowed(std::string name);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

/// The value of `name`, or null.
const std::string* findVariable(const EnvironmentMap& variables, std::string_view name);
/// The exact name first, else the first entry whose name matches ignoring ASCII case.
const std::string* findVariableIgnoringCase(const EnvironmentMap& variables, std::string_view name);
/// Replaces the value in place, or appends the variable.
void setVariable(EnvironmentMap& variables, std::string name, std::string value);
/// This process's environment, in the order the system holds it.
EnvironmentMap currentProcessEnvironment();

}  // namespace tarvik
