#include "install_helper/runtime/release_descriptor.hpp"

#include "install_helper/runtime/release_install.hpp"
#include "install_helper/runtime/release_readers.hpp"
#include "install_helper/runtime/wire_protocol.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace ferrow::runtime::internal {

namespace release_descriptor_detail {

bool isAbsoluteUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  return colon != std::string_view::npos && colon != 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int daysInMonth(std::int64_t year, std::int64_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (valid before 1970 too).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

[[noreturn]] void invalidInstant() { throw JsonError("Invalid ISO-8601 instant."); }

}  // namespace release_descriptor_detail

std::int64_t parseVersionComponent(std::string_view text) {
  if (text.empty()) throw JsonError("Invalid semantic version component.");
  std::uint64_t value = 0;
  bool saturated = false;
  for (char c : text) {
    if (!release_descriptor_detail::isDigit(c)) throw JsonError("Invalid semantic version component.");
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (!saturated && value > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10) saturated = true;
    if (!saturated) value = value * 10 + digit;
  }
  return saturated ? INT64_MAX : static_cast<std::int64_t>(value);
}

SemanticVersion parseSemanticVersion(std::string_view input) {
  SemanticVersion version;
  version.text = trimWhitespace(input);
  if (version.text.empty()) throw JsonError("Version must not be empty.");
  const std::vector<std::string> plus = splitOn(version.text, '+');
  if (plus.size() >= 3) throw JsonError("Invalid version build metadata.");
  const std::string& head = plus[0];
  const std::size_t hyphen = head.find('-');
  const std::string core = head.substr(0, hyphen);
  const std::vector<std::string> components = splitOn(core, '.');
  if (components.size() != 3) throw JsonError("Version needs three components.");
  version.major = parseVersionComponent(components[0]);
  version.minor = parseVersionComponent(components[1]);
  version.patch = parseVersionComponent(components[2]);
  if (hyphen != std::string::npos) {
    for (std::string& identifier : splitOn(std::string_view(head).substr(hyphen + 1), '.')) {
      if (identifier.empty()) throw JsonError("Empty prerelease identifier.");
      version.prerelease.push_back(std::move(identifier));
    }
  }
  if (plus.size() == 2) {
    const std::string first = splitOn(plus[1], '.')[0];
    if (!first.empty() && std::all_of(first.begin(), first.end(), release_descriptor_detail::isDigit)) {
      version.buildNumber = parseVersionComponent(first);
    }
  }
  return version;
}

int compareSemanticVersions(const SemanticVersion& a, const SemanticVersion& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() == b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  const auto numeric = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), release_descriptor_detail::isDigit);
  };
  const auto digits = [](const std::string& s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : s.substr(first);
  };
  const std::size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    if (numeric(x) && numeric(y)) {
      const std::string dx = digits(x);
      const std::string dy = digits(y);
      if (dx.size() != dy.size()) return dx.size() < dy.size() ? -1 : 1;
      if (dx != dy) return dx < dy ? -1 : 1;
      continue;
    }
    if (numeric(x) != numeric(y)) return numeric(x) ? -1 : 1;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

bool isNewerRelease(std::string_view version, std::int64_t buildNumber, std::string_view installedVersion,
                    std::int64_t installedBuildNumber) {
  SemanticVersion next;
  SemanticVersion installed;
  try {
    next = parseSemanticVersion(version);
    installed = parseSemanticVersion(installedVersion);
  } catch (const JsonError&) {
    return false;
  }
  // A saturated component no longer says which of two versions is larger.
  for (const SemanticVersion* v : {&next, &installed}) {
    if (v->major == INT64_MAX || v->minor == INT64_MAX || v->patch == INT64_MAX) return false;
  }
  if (buildNumber < 0 || installedBuildNumber < 0) return false;
  const int order = compareSemanticVersions(next, installed);
  if (order < 0 || buildNumber < installedBuildNumber) return false;
  return order > 0 || buildNumber > installedBuildNumber;
}

IsoInstant parseIsoInstant(std::string_view text) {
  using namespace release_descriptor_detail;
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    invalidInstant();
  }
  const std::int64_t year = parseVersionComponent(text.substr(0, 4));
  const std::int64_t month = parseVersionComponent(text.substr(5, 2));
  const std::int64_t day = parseVersionComponent(text.substr(8, 2));
  const std::int64_t hour = parseVersionComponent(text.substr(11, 2));
  const std::int64_t minute = parseVersionComponent(text.substr(14, 2));
  const std::int64_t second = parseVersionComponent(text.substr(17, 2));
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
    invalidInstant();
  }
  std::size_t pos = 19;
  std::int32_t microseconds = 0;
  if (text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos;
    if (pos == start) invalidInstant();
    int counted = 0;
    for (std::size_t i = start; i < pos && counted < 6; ++i, ++counted)
      microseconds = microseconds * 10 + (text[i] - '0');
    for (; counted < 6; ++counted) microseconds *= 10;
  }
  std::int64_t offset = 0;
  const std::string_view zone = text.substr(pos);
  if (zone == "Z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const std::int64_t zoneHour = parseVersionComponent(zone.substr(1, 2));
    const std::int64_t zoneMinute = parseVersionComponent(zone.substr(4, 2));
    if (zoneHour > 23 || zoneMinute > 59) invalidInstant();
    offset = zoneHour * 3600 + zoneMinute * 60;
    if (zone[0] == '-') offset = -offset;
  } else {
    invalidInstant();
  }
  IsoInstant instant;
  instant.epochSeconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  instant.microseconds = microseconds;
  return instant;
}

std::string formatIsoInstant(const IsoInstant& instant) {
  using namespace release_descriptor_detail;
  std::int64_t days = instant.epochSeconds / 86400;
  std::int64_t seconds = instant.epochSeconds % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, year, month, day);
  const int hour = static_cast<int>(seconds / 3600);
  const int minute = static_cast<int>(seconds / 60 % 60);
  const int second = static_cast<int>(seconds % 60);
  char buffer[64];
  if (instant.microseconds % 1000 == 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<long long>(year), month,
                  day, hour, minute, second, instant.microseconds / 1000);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02d:%02d:%02d.%06dZ", static_cast<long long>(year), month,
                  day, hour, minute, second, instant.microseconds);
  }
  return buffer;
}

std::string decodeStrictBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) throw JsonError("Invalid base64 length.");
  std::string bytes;
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const std::string_view quad = text.substr(group, 4);
    const bool last = group + 4 == text.size();
    if (quad[0] == '=' || quad[1] == '=' || (quad[2] == '=' && quad[3] != '=') ||
        (!last && (quad[2] == '=' || quad[3] == '='))) {
      throw JsonError("Invalid base64 padding.");
    }
    const int padding = quad[2] == '=' ? 2 : quad[3] == '=' ? 1 : 0;
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 - padding; ++i) {
      values[i] = standardBase64Value(quad[i]);
      if (values[i] < 0) throw JsonError("Invalid base64 byte.");
    }
    if ((padding == 2 && (values[1] & 0xF) != 0) || (padding == 1 && (values[2] & 0x3) != 0)) {
      throw JsonError("Non-canonical base64 padding bits.");
    }
    const std::uint32_t triple = (static_cast<std::uint32_t>(values[0]) << 18) |
                                 (static_cast<std::uint32_t>(values[1]) << 12) |
                                 (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
    bytes.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (padding < 2) bytes.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) bytes.push_back(static_cast<char>(triple & 0xFF));
  }
  return bytes;
}

void ReleaseDescriptorPart::validate() const {
  if (kind != "zip" && kind != "dmg" && kind != "pkgInstaller" && kind != "innoInstaller") {
    throw JsonError("Unsupported artifact kind: " + kind);
  }
  if (!release_descriptor_detail::isAbsoluteUrl(url)) throw JsonError("Artifact URL is not absolute.");
  if (!isWireSha256(sha256)) throw JsonError("Invalid artifact SHA-256.");
  if (length < 0) throw JsonError("Invalid artifact length.");
}

ReleaseDescriptorPart parseReleaseArtifact(const JsonValue& artifact) {
  ReleaseDescriptorPart part;
  part.kind = requireNonEmptyString(artifact, "kind");
  part.url = requireNonEmptyString(artifact, "url");
  part.sha256 = requireNonEmptyString(artifact, "sha256");
  part.length = artifact.at("length").asInteger();
  part.normalizedJson = tarvik::platform::canonical::releaseArtifactJson(
      {.fromVersion = std::nullopt, .kind = part.kind, .url = part.url, .sha256 = part.sha256, .length = part.length});
  part.validate();
  return part;
}

JsonValue parseDeltaArtifact(const JsonValue& delta) {
  const std::string fromVersion = requireNonEmptyString(delta, "fromVersion");
  const std::string kind = requireNonEmptyString(delta, "kind");
  const std::string url = requireNonEmptyString(delta, "url");
  const std::string sha256 = requireNonEmptyString(delta, "sha256");
  const std::int64_t length = delta.at("length").asInteger();
  if (trimWhitespace(fromVersion).empty() || kind != "bsdiff") throw JsonError("Invalid delta artifact identity.");
  if (!release_descriptor_detail::isAbsoluteUrl(url)) throw JsonError("Delta artifact URL is not absolute.");
  if (!isWireSha256(sha256)) throw JsonError("Invalid delta artifact SHA-256.");
  if (length < 0) throw JsonError("Invalid delta artifact length.");
  return tarvik::platform::canonical::releaseArtifactJson(
      {.fromVersion = fromVersion, .kind = kind, .url = url, .sha256 = sha256, .length = length});
}

ReleaseDescriptorRecord parseReleaseDescriptor(std::string_view text) {
  const JsonValue root = parseJson(text);
  root.asObject();
  ReleaseDescriptorRecord record;
  record.schemaVersion = root.at("schemaVersion").asInteger();
  if (record.schemaVersion != 3) throw JsonError("Descriptor schema must be 3.");
  record.packageId = requireTrimmedString(root, "packageId");
  record.appName = requireNonEmptyString(root, "appName");
  if (trimWhitespace(record.appName).empty()) throw JsonError("Empty JSON string: appName");
  record.version = requireTrimmedString(root, "version");
  parseSemanticVersion(record.version);
  if (const JsonValue* build = root.find("buildNumber")) {
    record.buildNumber = build->asInteger();
    if (*record.buildNumber < 0) throw JsonError("Negative descriptor build.");
  }
  record.platform = requireTrimmedString(root, "platform");
  record.channel = "stable";
  if (const JsonValue* channel = root.find("channel")) {
    record.channel = trimWhitespace(channel->asString());
    if (record.channel.empty()) throw JsonError("Empty JSON string: channel");
  }
  record.artifact = parseReleaseArtifact(root.at("artifact"));
  record.install = parseReleaseInstall(root.at("install"), false);
  record.effectiveInstall = parseReleaseInstall(root.at("install"), true);
  if (const JsonValue* signature = root.find("signature")) {
    ReleaseDescriptorSignature read;
    read.algorithm = requireNonEmptyString(*signature, "algorithm");
    read.publicKeyId = requireNonEmptyString(*signature, "publicKeyId");
    read.value = signature->at("value").asString();
    record.signature = std::move(read);
  }
  record.minimumUpdaterVersion = requireNonEmptyString(root, "minimumUpdaterVersion");
  parseSemanticVersion(record.minimumUpdaterVersion);
  if (const JsonValue* minimumOS = root.find("minimumOS")) {
    for (const auto& [name, value] : minimumOS->asObject()) {
      std::string trimmedName = trimWhitespace(name);
      std::string trimmedValue = trimWhitespace(value.asString());
      if (trimmedName.empty() || trimmedValue.empty()) throw JsonError("Invalid minimum OS entry.");
      record.minimumOS[std::move(trimmedName)] = std::move(trimmedValue);
    }
  }
  if (const JsonValue* deltas = root.find("deltaArtifacts")) {
    for (const JsonValue& delta : deltas->asArray()) record.deltaArtifacts.push_back(parseDeltaArtifact(delta));
  }
  const std::string& generatedAt = root.at("generatedAt").asString();
  if (generatedAt.empty()) throw JsonError("Empty JSON string: generatedAt");
  record.generatedAt = formatIsoInstant(parseIsoInstant(generatedAt));

  validateInstallStrategy(record.platform, record.artifact.kind, record.buildNumber.has_value(),
                          record.effectiveInstall);

  // Rebuilt through the one descriptor writer the updater stages with, so that a staged
  // descriptor matches only when it is exactly that form of these fields.
  tarvik::platform::canonical::ReleaseDescriptorMembers members{
      .schemaVersion = record.schemaVersion,
      .packageId = record.packageId,
      .appName = record.appName,
      .version = record.version,
      .buildNumber = record.buildNumber,
      .platform = record.platform,
      .channel = record.channel,
      .artifact = {.fromVersion = std::nullopt, .kind = record.artifact.kind, .url = record.artifact.url,
                   .sha256 = record.artifact.sha256, .length = record.artifact.length},
      .install = record.install,
      .signature = std::nullopt,
      .minimumUpdaterVersion = record.minimumUpdaterVersion,
      .minimumOS = {record.minimumOS.begin(), record.minimumOS.end()},
      .deltaArtifacts = {},
      .generatedAt = record.generatedAt};
  if (record.signature) {
    members.signature = tarvik::platform::canonical::ReleaseSignatureMembers{
        .algorithm = record.signature->algorithm, .publicKeyId = record.signature->publicKeyId,
        .value = record.signature->value};
  }
  for (const JsonValue& delta : record.deltaArtifacts) {
    members.deltaArtifacts.push_back({.fromVersion = delta.at("fromVersion").asString(),
                                      .kind = delta.at("kind").asString(),
                                      .url = delta.at("url").asString(),
                                      .sha256 = delta.at("sha256").asString(),
                                      .length = delta.at("length").asInteger()});
  }
  record.normalizedJson = tarvik::platform::canonical::releaseDescriptorJson(members);
  return record;
}

std::string ReleaseDescriptorRecord::canonicalSignatureText() const {
  return tarvik::platform::canonical::releaseDescriptorSignedText(normalizedJson);
}

bool ReleaseDescriptorRecord::verifySignature(const std::map<std::string, std::string>& publicKeys) const {
  if (!signature || signature->algorithm != "ed25519") return false;
  auto key = publicKeys.find(signature->publicKeyId);
  if (key == publicKeys.end() || key->second.size() != crypto_sign_PUBLICKEYBYTES) return false;
  std::string signatureBytes;
  try {
    signatureBytes = decodeStrictBase64(signature->value);
  } catch (const JsonError&) {
    return false;
  }
  if (signatureBytes.size() != crypto_sign_BYTES) return false;
  if (sodium_init() < 0) return false;
  const std::string message = canonicalSignatureText();
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signatureBytes.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key->second.data())) == 0;
}

}  // namespace ferrow::runtime::internal
