#include "app/updater/ferrow/io/stage_provenance.hpp"

#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/text/utf8.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>

namespace tarvik {

namespace {

using ProvenanceJson = nlohmann::ordered_json;
using platform::FormatError;

bool provenanceIsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool provenanceIsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

/// A member that must be a non-empty string.
const std::string& provenanceRequiredString(const ProvenanceJson& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    throw FormatError(std::string("Stage provenance ") + key + " is invalid.");
  }
  return found->get_ref<const std::string&>();
}

void provenanceRequireObject(const ProvenanceJson& json, std::string_view label) {
  // Keys of parsed JSON are always strings, so only the object check can fail here.
  if (!json.is_object()) throw FormatError(std::string(label) + " must be an object.");
}

}  // namespace

bool isStageNonce(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!provenanceIsLowerHex(c)) {
      return false;
    }
  }
  return text[14] == '4' && (text[19] == '8' || text[19] == '9' || text[19] == 'a' || text[19] == 'b');
}

std::string stageNonceFromBytes(const StageNonceBytes& bytes) {
  StageNonceBytes shaped = bytes;
  shaped[6] = static_cast<std::uint8_t>((shaped[6] & 0x0F) | 0x40);
  shaped[8] = static_cast<std::uint8_t>((shaped[8] & 0x3F) | 0x80);
  const std::string hex = platform::toHex(shaped.data(), shaped.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

void validateStageRelativePath(std::string_view path, std::string_view label) {
  const auto fail = [&] {
    throw FormatError("Invalid " + std::string(label) + ": " + platform::decodeUtf8Tolerant(path));
  };
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find('\\') != std::string_view::npos) fail();
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    fail();
  }
  if (!platform::isValidUtf8(path)) fail();
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (segment.empty() || segment == "." || segment == "..") fail();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

void validateOwnedStageName(std::string_view folderName, std::string_view nonce) {
  if (!isStageNonce(nonce) || folderName != std::string(kStageNamePrefix) + std::string(nonce)) {
    throw FormatError("Stage root is not bound to its marker nonce.");
  }
}

std::string canonicalJsonSha256(const nlohmann::ordered_json& value) {
  return platform::toHex(platform::sha256(canonicalJsonBytes(value)));
}

std::string_view stagedEntryKindName(StagedEntryKind kind) {
  switch (kind) {
    case StagedEntryKind::file:
      return "file";
    case StagedEntryKind::directory:
      return "directory";
    case StagedEntryKind::symlink:
      return "symlink";
  }
  return "file";
}

nlohmann::ordered_json StagedUpdateProvenanceEntry::toJson() const {
  ProvenanceJson json = ProvenanceJson::object();
  json["path"] = path;
  json["kind"] = std::string(stagedEntryKindName(kind));
  json["length"] = length;
  if (sha256) json["sha256"] = *sha256;
  if (target) json["target"] = *target;
  return json;
}

StagedUpdateProvenanceEntry StagedUpdateProvenanceEntry::fromJson(const nlohmann::ordered_json& json) {
  provenanceRequireObject(json, "provenance entry");
  StagedUpdateProvenanceEntry entry;
  entry.path = provenanceRequiredString(json, "path");
  validateStageRelativePath(entry.path, "entry path");
  const std::string& kind = provenanceRequiredString(json, "kind");

  const auto length = json.find("length");
  if (length == json.end() || !length->is_number_integer() ||
      (length->is_number_unsigned() &&
       length->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ||
      (!length->is_number_unsigned() && length->get<std::int64_t>() < 0)) {
    throw FormatError("Provenance entry length is invalid.");
  }
  entry.length = length->get<std::int64_t>();

  const auto sha256 = json.find("sha256");
  const auto target = json.find("target");
  const bool hasSha256 = sha256 != json.end();
  const bool hasTarget = target != json.end();
  if (kind == "file") {
    if (!hasSha256 || !sha256->is_string() || !platform::isContentHashHex(sha256->get_ref<const std::string&>()) ||
        hasTarget) {
      throw FormatError("Provenance file entry is invalid.");
    }
    entry.kind = StagedEntryKind::file;
    entry.sha256 = sha256->get<std::string>();
  } else if (kind == "directory") {
    if (entry.length != 0 || hasSha256 || hasTarget) throw FormatError("Provenance directory entry is invalid.");
    entry.kind = StagedEntryKind::directory;
  } else if (kind == "symlink") {
    if (entry.length != 0 || hasSha256 || !hasTarget || !target->is_string()) {
      throw FormatError("Provenance symlink entry is invalid.");
    }
    entry.kind = StagedEntryKind::symlink;
    entry.target = target->get<std::string>();
    validateStageRelativePath(*entry.target, "symlink target");
  } else {
    throw FormatError("Unsupported provenance entry kind: " + kind);
  }
  return entry;
}

nlohmann::ordered_json StagedUpdateProvenance::toJson() const {
  ProvenanceJson list = ProvenanceJson::array();
  for (const auto& entry : entries) list.push_back(entry.toJson());
  ProvenanceJson json = ProvenanceJson::object();
  json["schemaVersion"] = 1;
  json["nonce"] = nonce;
  json["packageId"] = packageId;
  json["descriptorSha256"] = descriptorSha256;
  json["artifactSha256"] = artifactSha256;
  json["entries"] = std::move(list);
  return json;
}

std::string StagedUpdateProvenance::canonicalJson() const { return canonicalJsonBytes(toJson()); }

StagedUpdateProvenance StagedUpdateProvenance::fromJson(const nlohmann::ordered_json& json) {
  provenanceRequireObject(json, "stage provenance");
  const auto schema = json.find("schemaVersion");
  if (schema == json.end() || !schema->is_number() || *schema != 1) {
    throw FormatError("Unsupported stage provenance schema.");
  }
  StagedUpdateProvenance provenance;
  provenance.nonce = provenanceRequiredString(json, "nonce");
  provenance.packageId = provenanceRequiredString(json, "packageId");
  provenance.descriptorSha256 = provenanceRequiredString(json, "descriptorSha256");
  provenance.artifactSha256 = provenanceRequiredString(json, "artifactSha256");
  if (!isStageNonce(provenance.nonce) || provenanceIsBlank(provenance.packageId)) {
    throw FormatError("Stage provenance identity is invalid.");
  }
  if (!platform::isContentHashHex(provenance.descriptorSha256) ||
      !platform::isContentHashHex(provenance.artifactSha256)) {
    throw FormatError("Stage provenance SHA-256 is invalid.");
  }
  const auto entries = json.find("entries");
  if (entries == json.end() || !entries->is_array()) throw FormatError("Stage provenance entries are invalid.");
  std::unordered_set<std::string> seen;
  for (const auto& item : *entries) {
    StagedUpdateProvenanceEntry entry = StagedUpdateProvenanceEntry::fromJson(item);
    if (!seen.insert(entry.path).second) throw FormatError("Duplicate provenance path: " + entry.path);
    // std::string compares as unsigned bytes, a prefix first: the inventory's order.
    if (!provenance.entries.empty() && !(provenance.entries.back().path < entry.path)) {
      throw FormatError("Stage provenance entries are not sorted.");
    }
    provenance.entries.push_back(std::move(entry));
  }
  return provenance;
}

std::string canonicalEntriesJson(const std::vector<StagedUpdateProvenanceEntry>& entries) {
  ProvenanceJson list = ProvenanceJson::array();
  for (const auto& entry : entries) list.push_back(entry.toJson());
  return canonicalJsonBytes(list);
}

StagedUpdateProvenanceState parseStagedUpdateProvenanceMarker(std::string_view bytes) {
  const std::string text = platform::decodeUtf8Strict(bytes);
  ProvenanceJson json;
  try {
    json = ProvenanceJson::parse(text);
  } catch (const nlohmann::json::exception& error) {
    // Syntax errors and numbers beyond a double's range alike.
    throw FormatError(error.what());
  }
  StagedUpdateProvenance provenance = StagedUpdateProvenance::fromJson(json);
  if (provenance.canonicalJson() != text) throw FormatError("Stage provenance marker is not canonical.");
  return {std::move(provenance), platform::toHex(platform::sha256(bytes))};
}

}  // namespace tarvik
