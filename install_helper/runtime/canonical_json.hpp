#pragma once
// The install helper reads and writes its documents in the shared canonical JSON, under the
// names its runtime contract uses.

#include "platform/canonical_json/canonical_json.hpp"

namespace ferrow::runtime::internal {

using tarvik::platform::canonical::CanonicalNameLess;
using tarvik::platform::canonical::isCanonicalJson;
using tarvik::platform::canonical::JsonArray;
using tarvik::platform::canonical::JsonError;
using tarvik::platform::canonical::JsonKind;
using tarvik::platform::canonical::JsonObject;
using tarvik::platform::canonical::JsonValue;
using tarvik::platform::canonical::kMaxJsonDepth;
using tarvik::platform::canonical::parseJson;
using tarvik::platform::canonical::serializeCanonicalJson;

}  // namespace ferrow::runtime::internal
