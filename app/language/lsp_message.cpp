#include "app/language/lsp_message.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {

LspMessage::LspMessage(Json object) {
  if (!object.is_object()) throw platform::ArgumentError("object", "must be a JSON object");
  object_ = std::make_shared<const Json>(std::move(object));
}

const Json* LspMessage::member(const char* name) const {
  const auto it = object_->find(name);
  return it == object_->end() ? nullptr : &*it;
}

std::optional<std::int64_t> LspMessage::integerId() const {
  const auto* value = id();
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

std::optional<std::string> LspMessage::method() const {
  const auto* value = member("method");
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

const Json* LspMessage::params() const {
  const auto* value = member("params");
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Json* LspMessage::error() const {
  const auto* value = member("error");
  return value != nullptr && value->is_object() ? value : nullptr;
}

}  // namespace tarvik
