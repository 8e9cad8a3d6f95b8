// The record reader on arbitrary bytes, against the byte-by-byte reference:
// every record of its fixed length with the same bytes and status, only
// "00", "04" and "10", an end that always comes, and 146 for a read after it;
// then the same records again through the pass over the whole file, and
// through the parts the file is cut into, read one after the other.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "reader_comparison.h"
#include "record/record_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torva;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fuzz::InScratch here;
  const std::string path = "input.txt";
  test::writeFile(path, bytes);
  for (std::size_t length : {std::size_t{80}, std::size_t{135}}) {
    for (std::size_t bufferSize :
         {RecordReader::kMinBufferSize, RecordReader::kDefaultBufferSize}) {
      RecordReader file(FileSystem::system(), length, nullptr, bufferSize);
      const std::string difference = test::firstDifference(file, path, bytes);
      if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
      TORVA_FUZZ_CHECK(difference.empty());
    }
    for (std::uint64_t smallest : {std::uint64_t{1}, std::uint64_t{16}}) {
      const std::string difference = test::firstPartDifference(path, bytes, length, smallest);
      if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
      TORVA_FUZZ_CHECK(difference.empty());
    }
  }
  return 0;
}
