int square(int value) { return value * value; }

int main() {
  int result = square(3)
  return result;
}
