// The Amiga as a folder of the PC, without FUSE: every file system call of the
// mount as a plain operation that gives 0 (or a byte count) or a negative
// error number. Paths are the PC's ("/DH0/Work/readme"), names UTF-8.
//
// Layout: the top folder holds kickstart.rom, DF0.adf and one folder per
// volume; below a volume, what "DCMD" lists. Listings and fetched files are
// kept for a short lifetime; a file is received whole when it is opened and
// served from the local copy; a written file is collected locally and sent
// with "SFIL" when it is closed.
//
// What the link cannot do fails at once and changes nothing: EPERM for
// deleting, renaming, making a folder or a link and changing modes or owners
// (the link has no command for them), EROFS for any change to a read-only
// mount and for writing kickstart.rom or DF0.adf.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mount/amiga_link.h"
#include "serial/clock.h"

namespace mivo::mount {

// How long a listing and a fetched file are trusted. Every listing costs at
// least three waits of the line (2.4 s at the default 800 ms) and a file its
// whole transfer, while a file manager looks at a folder several times within
// a second or two (the listing, a stat of every entry, a preview, the look
// when its window gets the focus back). Ten seconds makes that burst cost one
// listing, and still shows a file saved on the Amiga itself soon after.
inline constexpr uint32_t kCacheLifetimeMs = 10000;

// The two images at the top of the mount.
inline constexpr char kRomFileName[] = "kickstart.rom";
inline constexpr char kDiskFileName[] = "DF0.adf";

struct Attr {
  bool directory = false;
  uint64_t size = 0;       // files: 0 until the size is known
  bool sizeKnown = false;  // the Amiga announced it, or the file was written from here
  bool writable = false;
};

struct ListedName {
  std::string name;  // UTF-8
  Attr attr;
};

// True for the two images at the top, whose sizes never change.
bool IsImagePath(const std::string& path);

class AmigaFs {
 public:
  // `cacheFolder` holds the local copies; it must exist and be empty, and
  // outlives this object.
  AmigaFs(AmigaLink& link, Clock& clock, std::string cacheFolder, bool readOnly);
  ~AmigaFs();
  AmigaFs(const AmigaFs&) = delete;
  AmigaFs& operator=(const AmigaFs&) = delete;

  int GetAttr(const std::string& path, Attr* attr);
  // The entries of a folder, without "." and "..".
  int ReadDir(const std::string& path, std::vector<ListedName>* names);

  // `flags` as open(2) gives them (O_ACCMODE, O_TRUNC, O_APPEND). Reading
  // receives the file whole unless a fresh copy is at hand.
  int Open(const std::string& path, int flags, uint64_t* handle);
  int Create(const std::string& path, uint64_t* handle);
  // Bytes read or written, or a negative error number.
  int Read(uint64_t handle, char* buffer, size_t size, off_t offset);
  int Write(uint64_t handle, const char* buffer, size_t size, off_t offset);
  // `handle` may be null: then only an open writer of `path` can be cut.
  int Truncate(const std::string& path, const uint64_t* handle, off_t size);
  // Sends a changed file to the Amiga; its result is the result of close().
  int Flush(uint64_t handle);
  int Release(uint64_t handle);

  // What the link cannot do: the path must exist, then EROFS or EPERM.
  int Unlink(const std::string& path);
  int Rmdir(const std::string& path);
  int Rename(const std::string& from, const std::string& to);
  int Chmod(const std::string& path);
  int Chown(const std::string& path);
  // Making a folder, a link or a symbolic link: EROFS or EPERM at once.
  int Mkdir(const std::string& path);
  // Times are not kept by the link: accepted and dropped, so that touch works.
  int Utimens(const std::string& path);

  // Forgets every listing and copy (sizes stay known).
  void DropCaches();

 private:
  struct CachedFile;
  struct Listing;
  struct Node;
  struct Handle;

  int Resolve(const std::string& path, Node* node);
  int ListingOf(const Node& folder, const Listing** listing);
  int FetchCopy(const Node& file, std::shared_ptr<CachedFile>* copy);
  int RefuseChange(const std::string& path);
  // A new file of the cache folder; with `pathOnly`, only its name is taken.
  std::shared_ptr<CachedFile> NewLocalFile(std::string* pathOnly);
  Handle* Find(uint64_t handle);
  int Send(Handle& handle);
  bool Fresh(uint32_t since);

  AmigaLink& link_;
  Clock& clock_;
  std::string cacheFolder_;
  bool readOnly_;
  uint64_t nextFile_ = 0;
  uint64_t nextHandle_ = 1;
  std::map<std::string, std::unique_ptr<Listing>>
      listings_;  // by folded Amiga path, "" the volumes
  std::map<std::string, std::shared_ptr<CachedFile>> copies_;  // by folded Amiga path or image name
  std::map<std::string, uint64_t> sizes_;                      // by folded Amiga path
  std::map<uint64_t, std::unique_ptr<Handle>> handles_;
  std::map<std::string, uint64_t> writers_;  // folded Amiga path -> the handle writing it
};

}  // namespace mivo::mount
