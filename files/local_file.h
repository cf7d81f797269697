// Local files of the transfers: one RAII handle, opened the two ways the jobs need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace mivo {

// What a local name stands for. Only a regular file holds a transfer's bytes:
// a pipe would block or be empty, a device or a folder would be replaced.
enum class LocalKind { kMissing, kRegular, kFolder, kPipe, kSocket, kDevice, kLink, kOther };

// What a name is and, for a regular file, what a file taking its place keeps.
struct LocalFacts {
  LocalKind kind = LocalKind::kMissing;
  uint32_t mode = 0;  // the permission bits with the set-id and sticky bits
  uint32_t owner = 0;
  uint32_t group = 0;
  uint64_t links = 1;  // names of the same file (hard links)
  bool ours = true;    // owned by the user this program runs as
};

// A symbolic link is followed unless `followLink` is false; then it is kLink.
// kMissing also when the name cannot be looked at.
LocalFacts FactsOf(const std::string& path, bool followLink = true);

// The words for a kind in a message: "a folder", "a pipe (FIFO)"...
const char* KindText(LocalKind kind);

// "<path>: a pipe (FIFO), not a regular file", for the refusal of a name.
std::string NotARegularFile(const std::string& path, LocalKind kind);

// Every open is one that cannot block (a pipe without a writer, a terminal)
// and takes regular files only; anything else is refused with its kind in
// `error`.
class LocalFile {
 public:
  // The file must exist; it is opened for reading only.
  static std::unique_ptr<LocalFile> OpenForReading(const std::string& path,
                                                   std::string* error = nullptr);
  // Creates the file, or empties an existing one, for writing.
  static std::unique_ptr<LocalFile> CreateAnew(const std::string& path,
                                               std::string* error = nullptr);
  // Creates a file that is not there yet; anything of that name, a symbolic
  // link too, makes it fail with EEXIST.
  static std::unique_ptr<LocalFile> CreateNew(const std::string& path,
                                              std::string* error = nullptr);

  // Opens an existing file for writing over its bytes in place, from the
  // first, without emptying it first.
  static std::unique_ptr<LocalFile> OpenForOverwriting(const std::string& path,
                                                       std::string* error = nullptr);

  // Opens an existing file to hold bytes against instead of storing them:
  // Write then reads as many bytes from the file and notes the first one that
  // differs; the file is never changed.
  static std::unique_ptr<LocalFile> OpenForComparing(const std::string& path,
                                                     std::string* error = nullptr);

  ~LocalFile();
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // Both give the count really moved; a short count is the caller's to judge.
  uint32_t Read(uint8_t* buffer, uint32_t count);
  uint32_t Write(const uint8_t* bytes, uint32_t count);
  // Size in bytes, or -1 when it cannot be taken.
  int64_t Size() const;
  // Flushes to the device; false when the data may not have been stored.
  bool Sync();
  // Reserves room on the device for `size` bytes of the file, so that writes
  // up to there cannot run out of it; false when there is no room (the file
  // may then have grown: SetSize puts it back). The size may grow to `size`.
  bool Reserve(uint64_t size);
  // Cuts or extends the file to `size` bytes.
  bool SetSize(uint64_t size);
  // Closes now; false when the close reports a failure of a write.
  bool Close();
  // Gives this file the owner and group of `old` where this user may, then
  // its mode; the set-id bits only when owner and group are both kept.
  void TakeOwnerAndMode(const LocalFacts& old);

  const std::string& path() const { return path_; }

  // A comparing file: the bytes held against it so far, and the offset of the
  // first that differed from the file (one past its end counts too), or -1.
  uint64_t compared() const { return compared_; }
  int64_t firstDifference() const { return firstDifference_; }

 private:
  LocalFile(int fd, std::string path);
  static std::unique_ptr<LocalFile> Open(const std::string& path, int flags, std::string* error);
  uint32_t Compare(const uint8_t* bytes, uint32_t count);
  int fd_;
  std::string path_;
  bool comparing_ = false;
  uint64_t compared_ = 0;
  int64_t firstDifference_ = -1;
};

// True when `path` can be created, or replaced, as a file: its folder exists
// and may be written, and it is neither something else than a regular file
// nor an existing file that may not be written. Opens and changes nothing;
// the reason goes into `error`.
bool CanCreateFile(const std::string& path, std::string* error = nullptr);

// Local file names are UTF-8 everywhere in mivo; this is the name for
// std::filesystem (on Windows its narrow strings are the ANSI code page).
std::filesystem::path LocalPath(const std::string& path);
std::string Utf8Name(const std::filesystem::path& path);

// True when the existing file `path` may be written.
bool MayWriteFile(const std::string& path);

// Puts `from` in place of `to` in one step, replacing a file that is there.
bool MoveOver(const std::string& from, const std::string& to);

// Writes the bytes of `from` into the existing file `to` in place, so that
// every hard link to it sees them; false, with the reason in `error`, when a
// step fails (`to` may then hold part of them).
bool CopyInto(const std::string& from, const std::string& to, std::string* error = nullptr);

// The same, once room for all the bytes of `from` is reserved in `to`: with
// no room (a nearly full disk), kNoRoom and `to` as it was; kFailed, with the
// reason, when a step after the reservation fails.
enum class InPlace { kWritten, kNoRoom, kFailed };
InPlace WriteInPlace(const std::string& from, const std::string& to, std::string* error = nullptr);

// A new, empty folder under the system's temporary folder, its name starting
// with `prefix`; empty, with the reason in `error`, when none can be made.
std::string MakeTemporaryFolder(const std::string& prefix, std::string* error = nullptr);

// The running program's own file, for what is shipped beside it; empty when
// it cannot be told.
std::string ProgramPath();

// The link reads a local file with the same call as the port.
uint32_t PortRead(LocalFile* file, uint8_t* buffer, uint32_t count);
// Writes to the local file; gives 1 when every byte was written, else 0.
int FileWrite(LocalFile* file, const uint8_t* bytes, uint32_t count);

}  // namespace mivo
