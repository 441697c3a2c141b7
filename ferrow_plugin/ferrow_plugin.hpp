#pragma once

#include "engine/embedding/encodable_value.hpp"
#include "engine/embedding/plugin_registrar.hpp"
#include "ferrow_plugin/helper_client.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ferrow {

/// The running program's version as the native side reports it.
struct NativeVersion {
  std::string version;
  /// Decimal digits, or none.
  std::optional<std::string> buildNumber;

  bool operator==(const NativeVersion&) const = default;
};

/// The version and build number this build was made with.
NativeVersion buildVersion();

/// The updater's native plug-in, the platform end of the channel "ferrow": answers the
/// running version, and passes "installUpdate" and
/// "resolvePendingInstallTransactionAfterExit" to the install helper. Arguments that are
/// not the nine texts of an install request (or a transaction id) are answered with the
/// error "invalid-arguments", a helper refusal with its own code. Once the helper accepted
/// an install, `onInstallAccepted` runs: the program ends so that the helper can commit.
/// Loop thread only.
class FerrowPlugin final : public tarvik::engine::Plugin {
 public:
  static constexpr const char* kChannelName = "ferrow";
  static constexpr const char* kRegistrationName = "FerrowPluginCApi";

  FerrowPlugin(boost::asio::any_io_executor executor, tarvik::engine::BinaryMessenger& messenger, NativeVersion version,
               std::shared_ptr<HelperClient> helper, std::function<void()> onInstallAccepted);
  ~FerrowPlugin() override;
  FerrowPlugin(const FerrowPlugin&) = delete;
  FerrowPlugin& operator=(const FerrowPlugin&) = delete;

  /// Decodes the arguments of "installUpdate"; `std::invalid_argument` names the first bad field.
  static InstallRequest installRequestOf(const tarvik::engine::EncodableValue& arguments);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ferrow
