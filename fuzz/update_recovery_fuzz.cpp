// What the updater reads back after a relaunch: the stored pending-install marker and the
// native side's transaction status (a standard-codec message). The first byte picks the
// reader. Anything is read or refused with a format error; what is read writes to a form
// that reads back the same.
#include "app/updater/ferrow/core/update_install_recovery_marker.hpp"
#include "app/updater/ferrow/native_install_status.hpp"
#include "engine/embedding/standard_codec.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace {

using tarvik::NativeInstallTransactionStatus;
using tarvik::UpdateInstallRecoveryMarker;
using tarvik::engine::EncodableMap;
using tarvik::engine::EncodableValue;

void readMarker(std::string_view text) {
  UpdateInstallRecoveryMarker marker;
  try {
    marker = UpdateInstallRecoveryMarker::decode(text);
  } catch (const tarvik::platform::FormatError&) {
    return;
  }
  const std::string stored = marker.encode();
  const auto reread = UpdateInstallRecoveryMarker::decode(stored);
  FUZZ_CHECK(reread == marker);
  FUZZ_CHECK(reread.encode() == stored);
  FUZZ_CHECK(tarvik::sameRecoveryMarker(marker, reread));
}

EncodableValue statusMap(const NativeInstallTransactionStatus& status, EncodableValue state, EncodableValue code) {
  EncodableMap map;
  map[EncodableValue("transactionId")] = EncodableValue(status.transactionId);
  map[EncodableValue("state")] = std::move(state);
  map[EncodableValue("resultCode")] = std::move(code);
  return EncodableValue(std::move(map));
}

void readStatus(std::span<const std::uint8_t> message) {
  NativeInstallTransactionStatus status;
  try {
    status = tarvik::nativeInstallStatusOf(tarvik::engine::StandardMessageCodec::decode(message));
  } catch (const tarvik::platform::FormatError&) {
    return;
  }
  FUZZ_CHECK(!status.transactionId.empty());
  // By name and by index, the status reads the same.
  const auto byName = statusMap(status, EncodableValue(std::string(tarvik::platform::enumValueName(status.state))),
                                EncodableValue(std::string(tarvik::platform::enumValueName(status.resultCode))));
  FUZZ_CHECK(tarvik::nativeInstallStatusOf(byName) == status);
  const auto byIndex = statusMap(status, EncodableValue(static_cast<std::int32_t>(status.state)),
                                 EncodableValue(static_cast<std::int64_t>(status.resultCode)));
  FUZZ_CHECK(tarvik::nativeInstallStatusOf(byIndex) == status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    readMarker(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } else {
    readStatus(std::span<const std::uint8_t>(data + 1, size - 1));
  }
  return 0;
}
