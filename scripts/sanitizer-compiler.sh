# Sourced by scripts/test and scripts/bench-check: the sanitizer build's compiler.
# Clang compiles this tree's sanitizer build in about two thirds of GCC's time, which on a
# two-core machine is a quarter of an hour of CI. Release builds stay with GCC (scripts/run).
# A build folder made with another compiler is made again: CMake cannot switch in place.
sanitizer_compiler=(-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16)
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-16$' "$build/CMakeCache.txt"; then
  echo "The sanitizer build in $build was made with another compiler; building it again with clang 16."
  rm -rf "$build"
fi
