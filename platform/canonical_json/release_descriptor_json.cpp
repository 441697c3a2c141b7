#include "platform/canonical_json/release_descriptor_json.hpp"

namespace tarvik::platform::canonical {

JsonValue releaseArtifactJson(const ReleaseArtifactMembers& artifact) {
  JsonObject members;
  if (artifact.fromVersion) members["fromVersion"] = JsonValue::fromString(*artifact.fromVersion);
  members["kind"] = JsonValue::fromString(artifact.kind);
  members["url"] = JsonValue::fromString(artifact.url);
  members["sha256"] = JsonValue::fromString(artifact.sha256);
  members["length"] = JsonValue::fromInteger(artifact.length);
  return JsonValue::fromObject(std::move(members));
}

JsonValue releaseDescriptorJson(const ReleaseDescriptorMembers& descriptor) {
  JsonObject members;
  members["schemaVersion"] = JsonValue::fromInteger(descriptor.schemaVersion);
  members["packageId"] = JsonValue::fromString(descriptor.packageId);
  members["appName"] = JsonValue::fromString(descriptor.appName);
  members["version"] = JsonValue::fromString(descriptor.version);
  if (descriptor.buildNumber) members["buildNumber"] = JsonValue::fromInteger(*descriptor.buildNumber);
  members["platform"] = JsonValue::fromString(descriptor.platform);
  members["channel"] = JsonValue::fromString(descriptor.channel);
  members["artifact"] = releaseArtifactJson(descriptor.artifact);
  members["install"] = descriptor.install;
  if (descriptor.signature) {
    JsonObject signature;
    signature["algorithm"] = JsonValue::fromString(descriptor.signature->algorithm);
    signature["publicKeyId"] = JsonValue::fromString(descriptor.signature->publicKeyId);
    signature["value"] = JsonValue::fromString(descriptor.signature->value);
    members["signature"] = JsonValue::fromObject(std::move(signature));
  }
  members["minimumUpdaterVersion"] = JsonValue::fromString(descriptor.minimumUpdaterVersion);
  if (!descriptor.minimumOS.empty()) {
    JsonObject minimumOS;
    for (const auto& [name, value] : descriptor.minimumOS) minimumOS[name] = JsonValue::fromString(value);
    members["minimumOS"] = JsonValue::fromObject(std::move(minimumOS));
  }
  if (!descriptor.deltaArtifacts.empty()) {
    JsonArray deltas;
    for (const ReleaseArtifactMembers& delta : descriptor.deltaArtifacts) deltas.push_back(releaseArtifactJson(delta));
    members["deltaArtifacts"] = JsonValue::fromArray(std::move(deltas));
  }
  members["generatedAt"] = JsonValue::fromString(descriptor.generatedAt);
  return JsonValue::fromObject(std::move(members));
}

std::string releaseDescriptorSignedText(JsonValue descriptor) {
  const auto signature = descriptor.object.find("signature");
  if (signature != descriptor.object.end() && signature->second.kind == JsonKind::object) {
    signature->second.object["value"] = JsonValue::fromString("");
  }
  return serializeCanonicalJson(descriptor);
}

}  // namespace tarvik::platform::canonical
