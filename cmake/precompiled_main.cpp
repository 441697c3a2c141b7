// Compiled only to make the precompiled headers of cmake/tarvik.cmake.
int main() { return 0; }
