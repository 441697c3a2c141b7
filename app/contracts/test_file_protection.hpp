#pragma once

#include "app/contracts/file_edit_operation.hpp"
#include "app/contracts/file_edit_result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Which agent changes the edit gate must hold for a person's approval: changes to test
/// files that already exist. Creating a new test file needs no approval.
class TestFileProtection {
 public:
  /// The reason a held change carries.
  static constexpr std::string_view kHeldReason =
      "기존 테스트 파일의 변경은 사람의 명시적 승인 없이 적용되지 않는다 (변경의 성격은 판정하지 않는다)";

  /// True when a folder segment (not the file name) is exactly "test", "integration_test" or
  /// "widgetbook". "/" and "\" both separate; empty and "." segments are ignored.
  static bool isTestPath(std::string_view path);

  /// True when the operation's primary path is a test path and `existsAsRegularFile`
  /// answers true for it.
  static bool requiresApproval(const FileEditOperation& operation,
                               const std::function<bool(const std::string&)>& existsAsRegularFile);

  /// The held result for an operation that requires approval: the primary path and
  /// `kHeldReason`; nothing otherwise.
  static std::optional<FileEditHeldForApproval> holdIfProtected(
      const FileEditOperation& operation, const std::function<bool(const std::string&)>& existsAsRegularFile);
};

}  // namespace tarvik
