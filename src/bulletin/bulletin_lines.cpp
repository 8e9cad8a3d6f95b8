#include "bulletin/bulletin_lines.h"

#include <algorithm>
#include <cstring>

namespace torva {

void writeBulletinLine(RecordFile& file, std::string_view line) {
  const std::span<char> record = file.record();
  const std::size_t n = std::min(line.size(), record.size());
  std::memcpy(record.data(), line.data(), n);
  std::memset(record.data() + n, ' ', record.size() - n);
  file.write();
}

std::string formatFigure(std::uint64_t value, const EditMask& mask) {
  if (value < mask.capacity()) return edit(value, mask);
  const std::string digits = std::to_string(value);
  if (digits.size() > mask.width()) return std::string(mask.width(), '*');
  return std::string(mask.width() - digits.size(), ' ') + digits;
}

}  // namespace torva
