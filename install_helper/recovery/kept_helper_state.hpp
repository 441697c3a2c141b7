#pragma once

#include "install_helper/transactions/os/unique_handle.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::recovery {

/// State the helper keeps for itself outside every install folder, so that no update of an
/// installation replaces it: the signer revocations in force and the highest release each
/// target was given. The protected helper keeps it in "ferrow_kept_v1" of its protected
/// state folder (root's alone, 0700); the same-user helper in "ferrow_kept_v1" of the
/// user's own state folder (the user's alone, 0700). Failures are `std::runtime_error`
/// whose message begins "kept helper state: ".
class KeptHelperState {
 public:
  /// Opens the folder, creating it (and flushing its parent) on first use.
  static KeptHelperState openProtected(const std::filesystem::path& protectedStateDirectory);
  /// The protected state when the protected state folder exists (it does once the helper's
  /// endpoint is registered); its own folder is created on first use.
  static std::optional<KeptHelperState> openProtectedIfPresent(const std::filesystem::path& protectedStateDirectory);
  static KeptHelperState openPortable();
  /// The same-user state when its folder exists; nothing is created.
  static std::optional<KeptHelperState> openPortableIfPresent();

  /// The file's bytes, or nothing when it is absent.
  std::optional<std::string> read(std::string_view name, std::size_t limit) const;
  /// Replaces the file whole: a flushed temporary file renamed over it, then the folder
  /// flushed, so that a reader finds the old bytes or the new ones, never a torn file.
  void write(std::string_view name, std::string_view bytes) const;

  int folder() const { return folder_.get(); }

 private:
  explicit KeptHelperState(transactions::UniqueHandle folder) : folder_(std::move(folder)) {}
  transactions::UniqueHandle folder_;
};

inline constexpr std::string_view kKeptHelperStateFolderName = "ferrow_kept_v1";

}  // namespace ferrow::recovery
