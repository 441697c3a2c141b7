// The install helper's wire decoders: a command or an install request is decoded or refused
// with its own error class and a code; what decodes was canonical JSON, and a decoded
// command is accepted by its own check.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/runtime/install_request.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <cstdint>
#include <string_view>

using namespace ferrow::runtime::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const NativeInstallCommandV1 command = decodeNativeInstallCommand(text);
    FUZZ_CHECK(isCanonicalJson(text));
    validateNativeInstallCommand(command);
  } catch (const NativeInstallWireError& error) {
    FUZZ_CHECK(std::string_view(error.what()).size() > 0);
  }
  try {
    const NativeInstallRequestV1 request = decodeNativeInstallRequest(text);
    FUZZ_CHECK(isCanonicalJson(text));
    FUZZ_CHECK(request.caller.packageId == request.packageId);
    FUZZ_CHECK(strategyAllowsProvider(request.strategy, request.provider));
  } catch (const NativeInstallProtocolError& error) {
    FUZZ_CHECK(error.code == error.what() && !error.code.empty());
  }
  return 0;
}
