// The recovery request parser: any bytes are read or refused with the transport error, and
// a request that is read writes back to exactly the bytes it came from.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/persistent_recovery_request.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::recovery;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PersistentRecoveryRequest request;
  try {
    request = parsePersistentRecoveryRequest(bytes);
  } catch (const NamedPipeTransportError&) {
    return 0;
  }
  FUZZ_CHECK(encodePersistentRecoveryRequest(request) == bytes);
  FUZZ_CHECK(request.protocolVersion == 1 && request.requestNonce.size() == 43);
  return 0;
}
