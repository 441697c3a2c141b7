#include "app/cloud/customer_workspace_records.hpp"

#include "app/cloud/customer_json_fields.hpp"
#include "platform/base/errors.hpp"

namespace tarvik {

using namespace json_field;
using platform::FormatError;

namespace {

const Json& requiredObjects(const Json& object, const char* key) {
  const auto& list = requiredList(object, key);
  for (const auto& element : list) {
    if (!element.is_object()) throw FormatError(std::string("\"") + key + "\" holds a non-object");
  }
  return list;
}

}  // namespace

CustomerKnowledge CustomerKnowledge::fromJson(const Json& object) {
  try {
    CustomerKnowledge knowledge;
    knowledge.projectId = requiredText(object, "projectId");
    knowledge.version = requiredInteger(object, "version");
    knowledge.canWrite = requiredBool(object, "canWrite");
    knowledge.sourceRevisionId = optionalText(object, "sourceRevisionId");
    knowledge.publicUrl = optionalText(object, "publicUrl");
    knowledge.documents = requiredObjects(object, "documents");
    if (knowledge.publicUrl && knowledge.publicUrl->rfind("https://", 0) != 0 &&
        knowledge.publicUrl->rfind("http://", 0) != 0) {
      throw FormatError("bad address");
    }
    return knowledge;
  } catch (const FormatError&) {
    throw FormatError("Invalid knowledge response");
  }
}

}  // namespace tarvik
