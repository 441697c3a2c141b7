#include "runner/screen_protect.hpp"

namespace tarvik::runner {

void handleScreenProtectCall(const engine::MethodCall& call, engine::MethodResult result) {
  if (call.method == "enable") {
    result.error("unsupported", "This desktop cannot keep a window out of screen captures.");
  } else if (call.method == "disable") {
    result.success();
  } else {
    result.notImplemented();
  }
}

}  // namespace tarvik::runner
