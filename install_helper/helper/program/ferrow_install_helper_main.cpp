#include "install_helper/helper/helper_runners.hpp"
#include "install_helper/helper/systemd_recovery_hosts.hpp"

int main(int argc, char** argv) {
  const ferrow::helper::DefaultRecoveryHosts hosts = ferrow::helper::makeDefaultRecoveryHosts();
  ferrow::helper::HelperRuntime runtime = ferrow::helper::defaultHelperRuntime();
  runtime.protectedHosts = hosts.protectedHosts.get();
  runtime.portableHosts = hosts.portableHosts.get();
  return ferrow::helper::runHelperCommandLine(argc, argv, runtime);
}
