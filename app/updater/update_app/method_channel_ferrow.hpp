#pragma once

// The channel to the native side moved below the controller that talks through it; this
// path stays for the includes not yet moved to it.
#include "app/updater/ferrow/method_channel_ferrow.hpp"
