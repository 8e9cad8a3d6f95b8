#include "bulletin/bulletin_lines.h"

#include <algorithm>
#include <cstring>

namespace torva {

std::string formatFigure(std::uint64_t value, const EditMask& mask) {
  if (value < mask.capacity()) return edit(value, mask);
  const std::string digits = std::to_string(value);
  if (digits.size() > mask.width()) return std::string(mask.width(), '*');
  return std::string(mask.width() - digits.size(), ' ') + digits;
}

}  // namespace torva
