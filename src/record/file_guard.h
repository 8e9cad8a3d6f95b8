#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_path.h"
#include "base/run_error.h"
#include "port/file_system.h"

namespace torva {

// The files of one run, by path and identity, so that no open takes a file
// it must not: a file open for input and one open for output are never the
// same file (141), no output is ever opened onto a file the run has read,
// open or not, under any name, link or spelling (141), and no file of the run
// is one that standard output or standard error goes into (141). The record
// reader and writer of the run share one guard; each asks it before it opens,
// asks it again about the file the open actually reached (which may have been
// changed meanwhile) before anything is locked or cut, and tells it what it
// opened and closed. What a file is to the sysop is its opener's to tell:
// the opener names it (name()) for the refusals of other files that it
// stands in the way of, and adds it to the refusals of its own open
// (FileLabel), which say only what was refused ("standard output goes
// into").
class FileGuard {
 public:
  // How the run uses a file.
  enum class Use { kRead, kWritten };

  // Finds what paths name in `files`.
  explicit FileGuard(FileSystem& files) : files_(&files) {}

  // Raises 004 for a path that can not be opened as the sysop meant it: one
  // that ran past its field (only its start is known), or none at all where
  // `origin` gives the path ("line 3 of torva.cfg"), which the reason names.
  static void checkPath(const FilePath& path, std::string_view origin = {});

  // Keeps the file that a console stream goes into out of the run: `stream`
  // is "standard output" or "standard error".
  void keepOut(FileIdentity identity, std::string stream);

  // Raise 141 when `path` is a file that an open for input or output must
  // not take; checked before the open.
  void checkInput(const std::string& path) const;
  void checkOutput(const std::string& path) const;
  // The same for the file the open reached, by its identity, before it is
  // locked or cut.
  void admitInput(const std::optional<FileIdentity>& identity, const std::string& path) const;
  void admitOutput(const std::optional<FileIdentity>& identity, const std::string& path) const;
  // Raises 141 when a console stream goes into the file at `path`, which
  // the run uses so.
  void checkConsoleOff(const std::string& path, Use use) const;

  // Whether the run has opened the file of `identity`, under any name.
  bool hasOpened(const FileIdentity& identity) const;

  // The file opened at `path`, called `subject` in the refusals of others
  // (its path until it is named).
  void openedInput(const std::string& path, const std::optional<FileIdentity>& identity,
                   std::string_view subject = {});
  void openedOutput(const std::string& path, const std::optional<FileIdentity>& identity,
                    std::string_view subject = {});
  // Names the files the run opened at `path` for the refusals of others:
  // "the tosser log".
  void name(const std::string& path, std::string_view subject);
  // An input closed stays one that no output may take.
  void closedInput() {}
  void closedOutput() { output_.reset(); }

 private:
  struct Entry {
    std::string path;
    std::optional<FileIdentity> identity;
    std::string subject;
    bool open = false;
    void reset() { open = false; }
    // Whether a file known by `identity` (when it is known) or reached by
    // `other` (when it is not empty) is this entry's file.
    bool names(const std::string& other, const std::optional<FileIdentity>& identity) const;
    // What the refusals call it.
    const std::string& called() const { return subject.empty() ? path : subject; }
  };
  struct Stream {
    FileIdentity identity;
    std::string name;
  };

  void refuseInput(const std::string& path, const std::optional<FileIdentity>& identity) const;
  void refuseOutput(const std::string& path, const std::optional<FileIdentity>& identity) const;
  void refuseConsole(const std::optional<FileIdentity>& identity, Use use) const;

  FileSystem* files_;
  Entry output_;
  std::vector<Entry> inputsRead_;
  std::vector<FileIdentity> opened_;
  std::vector<Stream> streams_;
};

}  // namespace torva
