#pragma once

#include "app/projects/deployment_models.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvik {

/// Where an app serves its release descriptor: ".well-known/tarvik-release.json" below the
/// application address, whose path gets a trailing "/" first (so an app under a path
/// prefix serves it under that prefix).
std::string deploymentDescriptorUrl(std::string_view applicationUrl);

/// Addresses the probe never connects to: every non-public range, plus the benchmarking
/// range 198.18.0.0/15 also when embedded in the NAT64 prefix 64:ff9b::/96. Four or
/// sixteen bytes in network order; any other length counts as non-public.
bool isNonPublicProbeAddress(std::span<const std::uint8_t> address);

/// What a descriptor says about the running app, when it is an object of the contract for
/// this repository (letter case aside) and environment; nothing otherwise.
std::optional<DeploymentReleaseObservation> releaseObservationOf(const nlohmann::ordered_json& descriptor,
                                                                 const DeploymentConnection& connection,
                                                                 DeploymentEnvironment environment,
                                                                 std::string applicationUrl, DateTime observedAt);

}  // namespace tarvik
