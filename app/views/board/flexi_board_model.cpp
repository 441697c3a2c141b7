#include "app/views/board/flexi_board_model.hpp"

namespace tarvik {

std::ostream& operator<<(std::ostream& out, FlexiBoardLayout layout) {
  return out << platform::enumToString(layout);
}

}  // namespace tarvik
