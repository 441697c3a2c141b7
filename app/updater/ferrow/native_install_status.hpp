#pragma once

#include "app/updater/ferrow/ferrow_platform.hpp"
#include "engine/embedding/encodable_value.hpp"

namespace tarvik {

/// Decodes the native side's status map: a non-empty "transactionId" text, and "state" and
/// "resultCode" each as a value's name or its index. `FormatError` with the first fault.
NativeInstallTransactionStatus nativeInstallStatusOf(const engine::EncodableValue& reply);

}  // namespace tarvik
