#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// Every stage folder is named this prefix followed by its nonce.
inline constexpr std::string_view kStageNamePrefix = "ferrow_stage_";
/// The provenance marker in a stage's top folder; it never lists itself.
inline constexpr std::string_view kStageProvenanceFileName = ".ferrow_stage_provenance.json";

/// 16 bytes of the secure random source, from which a stage nonce is made.
using StageNonceBytes = std::array<std::uint8_t, 16>;

/// True for a lower-case version-4 UUID text of 36 characters (variant digit 8, 9, a or b).
bool isStageNonce(std::string_view text);
/// The version-4 UUID text of 16 random bytes: the version and variant bits are forced.
std::string stageNonceFromBytes(const StageNonceBytes& bytes);

/// Throws `FormatError` "Invalid <label>: <path>" unless `path` is a relative path with
/// "/" separators: not empty, no leading or trailing "/", no backslash, no drive prefix
/// ("C:"), no empty, "." or ".." segment. Text that is not valid UTF-8 is refused too, so
/// that everything a marker holds can be written as canonical JSON.
void validateStageRelativePath(std::string_view path, std::string_view label);

/// Throws `FormatError` "Stage root is not bound to its marker nonce." unless `nonce` is a
/// nonce and `folderName` is exactly the stage name made from it.
void validateOwnedStageName(std::string_view folderName, std::string_view nonce);

/// The lower-case hexadecimal SHA-256 of the canonical JSON of `value`.
std::string canonicalJsonSha256(const nlohmann::ordered_json& value);

enum class StagedEntryKind { file, directory, symlink };
std::string_view stagedEntryKindName(StagedEntryKind kind);

/// One file, folder or link of a stage, by its "/"-separated path below the stage folder.
struct StagedUpdateProvenanceEntry {
  std::string path;
  StagedEntryKind kind = StagedEntryKind::file;
  /// The content's length for a file, 0 otherwise.
  std::int64_t length = 0;
  /// Files only: the content's SHA-256 in lower-case hexadecimal.
  std::optional<std::string> sha256;
  /// Links only: the link's target, a relative path inside the stage.
  std::optional<std::string> target;

  bool operator==(const StagedUpdateProvenanceEntry&) const = default;

  nlohmann::ordered_json toJson() const;
  /// Reads one entry object; refusals are `FormatError`s with the marker's sentences.
  static StagedUpdateProvenanceEntry fromJson(const nlohmann::ordered_json& json);
};

/// What a stage was when its marker was written: the nonce its folder is named after, the
/// release it holds and its inventory, sorted by the unsigned bytes of the paths.
struct StagedUpdateProvenance {
  std::string nonce;
  std::string packageId;
  std::string descriptorSha256;
  std::string artifactSha256;
  std::vector<StagedUpdateProvenanceEntry> entries;

  bool operator==(const StagedUpdateProvenance&) const = default;

  /// The marker object, schema version 1 included.
  nlohmann::ordered_json toJson() const;
  /// The marker's exact bytes: the canonical JSON of `toJson`, no final line break.
  std::string canonicalJson() const;
  /// Reads and checks a marker object (schema, identity, digests, entries sorted and
  /// unique); refusals are `FormatError`s.
  static StagedUpdateProvenance fromJson(const nlohmann::ordered_json& json);
};

/// The canonical JSON of an entry list, as inventories are compared.
std::string canonicalEntriesJson(const std::vector<StagedUpdateProvenanceEntry>& entries);

/// A marker as written or read, with `sha256`, the provenance digest: the SHA-256 of the
/// marker file's exact bytes.
struct StagedUpdateProvenanceState {
  StagedUpdateProvenance provenance;
  std::string sha256;

  bool operator==(const StagedUpdateProvenanceState&) const = default;
};

/// Reads a marker file's bytes: strict UTF-8, JSON, `StagedUpdateProvenance::fromJson`, and
/// the bytes must be exactly the canonical form of what was read ("Stage provenance marker
/// is not canonical." otherwise). Every refusal is a `FormatError`. The caller still checks
/// that the stage folder's name is bound to the nonce.
StagedUpdateProvenanceState parseStagedUpdateProvenanceMarker(std::string_view bytes);

}  // namespace tarvik
