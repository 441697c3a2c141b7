#include <string>
#include <vector>

#define SQUARE(x) ((x) * (x))

namespace geometry {

enum class Shape { circle, square };

struct Point {
  double x = 0;
  double y = 0;
};

[[deprecated("use area()")]] double oldArea(double side) { return side * side; }

template <typename T>
T area(Shape shape, T size) {
  int unused = 0;
  return shape == Shape::square ? SQUARE(size) : 3.14159 * size * size;
}

// 점들을 모아 넓이를 더한다.
class Canvas {
 public:
  void plot(const Point& point) { points_.push_back(point); }
  double total() const { return oldArea(points_.size()) + margin; }

 private:
  std::vector<Point> points_;
  std::string name_ = "캔버스";
};

}  // namespace geometry
