/*
 * Sorts errno values into run error numbers and puts them into words. The number can depend on the
 * operation: EACCES met while opening is a denial, but met while reading or writing it falls among
 * the other failures. The only errno that also looks at directoryExists is ENOENT on an input
 * open.
 */
#include <cerrno>
#include <cstring>

#include "base/run_error.h"
#include "port/system_errors.h"

namespace torva {

int runErrorNumberFor(int systemError, FileOperation operation, bool directoryExists) {
  const bool opening =
      operation == FileOperation::kOpenInput || operation == FileOperation::kOpenOutput;
  switch (systemError) {
    case ENOENT:
      if (!opening) return error::kOtherFailure;
      // Creating a file fails with ENOENT only when a directory is missing.
      if (operation == FileOperation::kOpenOutput) return error::kNoDirectory;
      return directoryExists ? error::kFileNotFound : error::kNoDirectory;
    case ENOTDIR:
      return opening ? error::kNoDirectory : error::kOtherFailure;
    case EACCES:
    case EPERM:
    case EISDIR:
    // flock() with LOCK_NB gives this when the lock is held elsewhere, so a file in use gets the
    // same number as a forbidden one.
    case EWOULDBLOCK:
    case ETXTBSY:
      return opening ? error::kAccessDenied : error::kOtherFailure;
    case EMFILE:
    case ENFILE:
      return error::kTooManyFiles;
    case EROFS:
      return error::kReadOnly;
    case ENAMETOOLONG:
    case EILSEQ:
      return error::kIllegalName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error::kDiskFull;
    default:
      return error::kOtherFailure;
  }
}

std::string systemReason(int systemError) {
  std::string reason = std::strerror(systemError);
  // Taken as a full disk, though the disk may well have room.
  if (systemError == EFBIG) reason += ", past the file-size limit (ulimit -f)";
  return reason;
}

}  // namespace torva
