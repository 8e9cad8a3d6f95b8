// The record reader on arbitrary bytes, against the byte-by-byte reference:
// every record of its fixed length with the same bytes and status, only
// "00", "04" and "10", an end that always comes, and 146 for a read after it;
// then the same records again through the pass over the whole file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "reference_reader.h"
#include "run/record_file.h"
#include "run/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torva;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::scratchDirectory() + "/input.txt";
  fuzz::writeFile(path, bytes);
  for (std::size_t length : {std::size_t{80}, std::size_t{135}}) {
    for (std::size_t bufferSize : {RecordFile::kMinBufferSize, RecordFile::kDefaultBufferSize}) {
      RecordFile file(length, bufferSize);
      file.name().assign(path);
      file.openInput();
      test::ReferenceReader reference(bytes, length);
      for (std::size_t read = 0;; ++read) {
        TORVA_FUZZ_CHECK(read <= size + 1);
        const auto [record, status] = reference.next();
        file.readNext();
        const std::string_view got = file.status().view();
        TORVA_FUZZ_CHECK(got == "00" || got == "04" || got == "10");
        TORVA_FUZZ_CHECK(got == status);
        TORVA_FUZZ_CHECK(file.recordView().size() == length);
        TORVA_FUZZ_CHECK(file.recordView() == record);
        if (status == "10") break;
      }
      int number = 0;
      try {
        file.readNext();
      } catch (const RunError& e) {
        number = e.number();
      }
      TORVA_FUZZ_CHECK(number == error::kReadAfterEnd);
      file.close();

      // The whole-file pass gives the same records.
      file.openInput();
      test::ReferenceReader again(bytes, length);
      std::size_t lines = 0;
      file.readEachLine([&](std::string_view line) {
        const auto [record, status] = again.next();
        TORVA_FUZZ_CHECK(++lines <= size + 1);
        TORVA_FUZZ_CHECK(status != "10" && file.status().view() == status);
        TORVA_FUZZ_CHECK(line.size() <= length && record.starts_with(line));
        TORVA_FUZZ_CHECK(record.find_first_not_of(' ', line.size()) == std::string::npos);
      });
      TORVA_FUZZ_CHECK(again.next().second == "10" && file.status().view() == "10");
      file.close();
    }
  }
  return 0;
}
