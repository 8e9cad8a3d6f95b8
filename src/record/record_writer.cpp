/*
 * Encodes lines into a block buffer, which goes to the file when the next record might not fit,
 * and at close. The real open and the probe share the checks in create(). fail() adds to a caught
 * failure what was being done. writeLine() and close() need an open file.
 */
#include "record/record_writer.h"

#include <algorithm>

#include "base/fixed_text.h"
#include "base/run_error.h"
#include "record/line_decoder.h"

namespace torva {

RecordWriter::RecordWriter(FileSystem& files, std::size_t recordLength, FileGuard* guard)
    : recordLength_(recordLength), guard_(guard), files_(files), buffer_(new char[kBufferSize]) {}

void RecordWriter::fail(RunError& failure, std::string_view doing) const {
  failure.doing(std::string(doing));
  throw failure;
}

template <class Create>
void RecordWriter::create(const FilePath& path, Create&& makeFile) {
  try {
    FileGuard::checkPath(path);
    if (guard_ != nullptr) guard_->checkOutput(path.text);
    makeFile();
  } catch (RunError& failure) {
    fail(failure, "cannot create");
  }
}

void RecordWriter::openOutput(const FilePath& path) {
  if (open_) throw RunError(error::kAlreadyOpen);
  create(path, [&] {
    // The file actually opened may not be the one the path named when it was
    // checked: it is looked at again before it is cut.
    FileAdmission admit;
    if (guard_ != nullptr) {
      admit = [&](const std::optional<FileIdentity>& identity) {
        guard_->admitOutput(identity, path.text);
      };
    }
    file_ = files_.openOutput(path.text, admit);
  });
  if (guard_ != nullptr) guard_->openedOutput(path.text, file_->identity());
  open_ = true;
  used_ = 0;
}

void RecordWriter::probeOutput(const FilePath& path) {
  create(path, [&] { files_.probeOutput(path.text); });
}

std::size_t RecordWriter::encode(std::string_view line, std::size_t recordLength, char* out) {
  // Cut first, then trimmed: "AB  C" at record length 4 is cut to "AB  " and written as "AB".
  line = trimmedRight(line.substr(0, std::min(line.size(), recordLength)));
  char* at = out;
  for (char c : line) {
    if (static_cast<unsigned char>(c) < kFirstPlainByte) *at++ = '\0';
    *at++ = c;
  }
  *at++ = '\r';
  *at++ = '\n';
  return static_cast<std::size_t>(at - out);
}

void RecordWriter::writeLine(std::string_view bytes) {
  if (!open_) throw RunError(error::kNotOpenForOutput);
  // A record takes at most two bytes a character and the line end: at length 100, up to 202 bytes
  // must be free, as encode() checks no bounds.
  if (used_ + 2 * recordLength_ + 2 > kBufferSize) flush();
  used_ += encode(bytes, recordLength_, buffer_.get() + used_);
}

void RecordWriter::flush() {
  const std::size_t size = used_;
  // Emptied before the write is tried, so that a later flush does not write the same bytes again
  // after a failure.
  used_ = 0;
  try {
    file_->writeAll({buffer_.get(), size});
  } catch (RunError& failure) {
    fail(failure,
         failure.number() == error::kDiskFull ? "the disk is full writing" : "cannot write");
  }
}

void RecordWriter::close() {
  if (!open_) throw RunError(error::kNotOpen);
  // Marked closed, here and with the guard, before anything can fail: a close that raises still
  // leaves the writer ready for another open.
  open_ = false;
  if (guard_ != nullptr) guard_->closedOutput();
  try {
    flush();
  } catch (RunError&) {
    file_->abandon();
    throw;
  }
  try {
    file_->close();
  } catch (RunError& failure) {
    fail(failure, "cannot close");
  }
}

}  // namespace torva
