#pragma once

#include <string_view>

namespace ferrow::runtime::internal {

/// One of the fixed text patterns of the runtime contract. The patterns are compiled once,
/// before main runs, and only read afterwards, so matching is safe from any thread.
class ContractPattern;

const ContractPattern& contractIdentifierPattern();
const ContractPattern& policyIdentifierPattern();
const ContractPattern& sha256HexPattern();
const ContractPattern& uuidV4Pattern();
const ContractPattern& releaseKeyIdPattern();
const ContractPattern& driveRootPattern();
const ContractPattern& drivePrefixPattern();

/// True only when the whole text matches; a trailing line feed never does.
bool matchesWhole(std::string_view text, const ContractPattern& pattern);
/// True when the pattern matches at the start of the text; what follows is not looked at.
bool matchesPrefix(std::string_view text, const ContractPattern& pattern);

}  // namespace ferrow::runtime::internal
