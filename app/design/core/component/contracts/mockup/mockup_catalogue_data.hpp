#pragma once

#include "app/design/core/component/contracts/mockup/mockup_profile.hpp"

// Builders of the measured profiles; MockupProfiles calls each once and shares the result.
namespace tarvik::mockup_catalogue {

MockupProfile iphone15Pro();
MockupProfile iphone18ProMax();
MockupProfile iphoneDuo();
MockupProfile galaxyZFold7();
MockupProfile galaxyZFlip7();
MockupProfile galaxyZFlip8();
MockupProfile pixel8();
MockupProfile galaxyS24();

}  // namespace tarvik::mockup_catalogue
