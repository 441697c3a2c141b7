#include "app/updater/ferrow/native_install_status.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

const EncodableValue* statusMember(const EncodableMap& map, const char* key) {
  const auto it = map.find(EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

// An index in range, or the exact name of a value.
template <platform::NamedEnum E>
std::optional<E> statusEnumValue(const EncodableValue* value) {
  if (value == nullptr) return std::nullopt;
  if (std::holds_alternative<std::int32_t>(*value) || std::holds_alternative<std::int64_t>(*value)) {
    const auto n = value->longValue();
    if (n >= 0 && static_cast<std::size_t>(n) < platform::EnumNames<E>::values.size()) return static_cast<E>(n);
    return std::nullopt;
  }
  if (const auto* text = std::get_if<std::string>(value)) return platform::enumFromName<E>(*text);
  return std::nullopt;
}

}  // namespace

NativeInstallTransactionStatus nativeInstallStatusOf(const EncodableValue& reply) {
  static const EncodableMap kEmpty;
  const auto* mapPointer = std::get_if<EncodableMap>(&reply);
  const EncodableMap& map = mapPointer == nullptr ? kEmpty : *mapPointer;
  NativeInstallTransactionStatus status;
  const auto* id = statusMember(map, "transactionId");
  const auto* idText = id == nullptr ? nullptr : std::get_if<std::string>(id);
  if (idText == nullptr || idText->empty()) throw platform::FormatError("Native helper status is missing transactionId.");
  status.transactionId = *idText;
  const auto state = statusEnumValue<NativeInstallTransactionState>(statusMember(map, "state"));
  if (!state) throw platform::FormatError("Native helper status has an invalid state.");
  status.state = *state;
  const auto code = statusEnumValue<NativeInstallTransactionResultCode>(statusMember(map, "resultCode"));
  if (!code) throw platform::FormatError("Native helper status has an invalid result code.");
  status.resultCode = *code;
  return status;
}

}  // namespace tarvik
