#include "app/contracts/path_observation.hpp"

namespace tarvik {

std::string PathObservation::toString() const {
  std::string out = "PathObservation(";
  out += isRegularFile ? contentHash.value_or("부재") : "정규 파일 아님";
  out += ", last=" + lastSnapshotId.value_or("없음") + ")";
  return out;
}

}  // namespace tarvik
