#include "install_helper/helper/helper_runners.hpp"

int main(int argc, char** argv) {
  const ferrow::helper::HelperRuntime runtime = ferrow::helper::defaultHelperRuntime();
  return ferrow::helper::runHelperCommandLine(argc, argv, runtime);
}
