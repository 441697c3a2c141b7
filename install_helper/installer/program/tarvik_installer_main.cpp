#include "install_helper/installer/tarvik_installer.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return ferrow::installer::runTarvikInstaller(arguments, "/proc/self/exe");
}
