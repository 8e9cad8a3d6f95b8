#include "bulletin/bulletin_lines.h"

#include <charconv>

namespace torva {

std::string formatFigure(std::uint64_t value, const EditMask& mask) {
  if (value < mask.capacity()) return edit(value, mask);
  char text[20];
  const std::string digits(text, std::to_chars(text, text + sizeof text, value).ptr);
  if (digits.size() > mask.width()) return std::string(mask.width(), '*');
  return std::string(mask.width() - digits.size(), ' ') + digits;
}

}  // namespace torva
