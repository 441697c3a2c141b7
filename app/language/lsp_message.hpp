#pragma once

#include "app/contracts/json.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tarvik {

/// One decoded JSON-RPC message: the top-level object as it arrived. Whether it is a
/// request, a response or a notification follows from the members it carries; the
/// message itself does not say. Copies share the decoded object.
class LspMessage {
 public:
  /// Throws `ArgumentError` when `object` is not a JSON object.
  explicit LspMessage(Json object);

  const Json& json() const { return *object_; }

  /// Member "id" as it is (integer or string), or null when absent.
  const Json* id() const { return member("id"); }
  /// The id when it is an integer.
  std::optional<std::int64_t> integerId() const;
  /// Member "method" when it is text.
  std::optional<std::string> method() const;
  /// Member "params" when it is an object.
  const Json* params() const;
  /// Member "result" as it is (also JSON null), or null when absent.
  const Json* result() const { return member("result"); }
  /// Member "error" when it is an object.
  const Json* error() const;

  bool hasMember(const char* name) const { return object_->contains(name); }

 private:
  const Json* member(const char* name) const;
  std::shared_ptr<const Json> object_;
};

}  // namespace tarvik
