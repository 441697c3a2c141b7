#include "app/projects/deployment_release_descriptor.hpp"

#include "app/toolchain/egress_address_check.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace tarvik {
namespace {

bool inBenchmarkRange(std::span<const std::uint8_t> v4) { return v4[0] == 198 && (v4[1] & 0xFE) == 18; }

}  // namespace

std::string deploymentDescriptorUrl(std::string_view applicationUrl) {
  auto parsed = boost::urls::parse_absolute_uri(applicationUrl);
  if (!parsed) throw DeploymentFailure(DeploymentFailureKind::invalid);
  boost::urls::url base(*parsed);
  std::string path(base.encoded_path());
  if (!path.ends_with("/")) path += "/";
  base.set_encoded_path(path + ".well-known/tarvik-release.json");
  return std::string(base.buffer());
}

bool isNonPublicProbeAddress(std::span<const std::uint8_t> address) {
  if (address.size() != 4 && address.size() != 16) return true;
  if (EgressAddressCheck::isNonPublic(address)) return true;
  if (address.size() == 4) return inBenchmarkRange(address);
  static constexpr std::uint8_t kNat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  return std::equal(std::begin(kNat64), std::end(kNat64), address.begin()) && inBenchmarkRange(address.subspan(12));
}

std::optional<DeploymentReleaseObservation> releaseObservationOf(const nlohmann::ordered_json& descriptor,
                                                                 const DeploymentConnection& connection,
                                                                 DeploymentEnvironment environment,
                                                                 std::string applicationUrl, DateTime observedAt) {
  if (!descriptor.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = descriptor.find(key);
    if (it == descriptor.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto contract = text("contract");
  const auto repository = text("repository");
  const auto named = text("environment");
  const auto healthy = descriptor.find("healthy");
  const auto sourceSha = text("source_sha");
  const auto digest = text("artifact_digest");
  const auto requestId = text("request_id");
  if (contract != "tarvik-deployment-v1" || !repository ||
      !equalsIgnoringAsciiCase(*repository, connection.repository()) || named != nameOf(environment) ||
      healthy == descriptor.end() || !healthy->is_boolean() || !sourceSha || !isDeploymentSha(*sourceSha) || !digest ||
      !isDeploymentDigest(*digest) || !requestId || !isDeploymentRequestId(*requestId)) {
    return std::nullopt;
  }
  return DeploymentReleaseObservation{*repository, environment,       *requestId,          *sourceSha,
                                      *digest,     healthy->get<bool>(), observedAt.toUtc(), std::move(applicationUrl)};
}

}  // namespace tarvik
