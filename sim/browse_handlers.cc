// The simulated Amiga's listings: "DINF" (the volumes), "DCMD" (a directory
// given by its Amiga path) and "DDIR" (the short listing). Each answer starts
// right after the last "OKOK" and goes out paced, so the PC, which takes a
// listing as complete once its line has been quiet for a while, sees it whole.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "link/link_texts.h"
#include "serial/serial_ops.h"
#include "sim/amiga_paths.h"
#include "sim/companion.h"
#include "sim/host_names.h"
#include "sim/line_model.h"
#include "sim/transfer_handlers.h"

namespace mivo::sim {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLongestPath = 4096;
// The name column of a directory line, padded with spaces after the name.
constexpr size_t kNameColumn = 32;
// The unit column of the volume list.
constexpr size_t kUnitColumn = 10;
// An entry's field: its type as a signed 32-bit big-endian number, positive
// for a directory and negative for a file, so the first byte is 0 only for a
// directory, which is all the PC looks at.
constexpr uint32_t kDirectoryType = 2;
constexpr uint32_t kFileType = static_cast<uint32_t>(-3);

struct Entry {
  std::string name;
  bool directory = false;
};

// Names that an Amiga line can carry: no control character (a "\n" would end
// the line) and no ':' (no Amiga path could name the entry).
bool Listable(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F || ch == ':';
  });
}

// The files and folders of a host folder, sorted by name. A symbolic link
// shows as what it leads to, and only when that lies inside `root`.
std::vector<Entry> ReadFolder(const fs::path& folder, const fs::path& root) {
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::optional<std::string> amigaName = AmigaName(it->path().filename());
    if (!amigaName || !Listable(*amigaName)) continue;
    const std::string& name = *amigaName;
    std::error_code entryError;
    fs::file_status status = it->symlink_status(entryError);
    if (entryError) continue;
    if (fs::is_symlink(status)) {
      const fs::path real = fs::canonical(it->path(), entryError);
      if (entryError) continue;
      if (std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first != root.end()) {
        continue;
      }
      status = fs::status(real, entryError);
      if (entryError) continue;
    }
    if (fs::is_directory(status)) {
      entries.push_back({name, true});
    } else if (fs::is_regular_file(status)) {
      entries.push_back({name, false});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

std::string Padded(const std::string& text, size_t column) {
  return text + std::string(text.size() < column ? column - text.size() : 1, ' ');
}

void AppendField(std::string& text, bool directory) {
  uint8_t field[4];
  PutBigEndian32(directory ? kDirectoryType : kFileType, field);
  text.append(reinterpret_cast<const char*>(field), 4);
}

// A heading, a column line that begins with a space, then one line per unit:
// DF0: with the floppy's size when a floppy is served, then the volumes with
// the size of the host file system behind them.
std::string VolumeListing(const SimConfig& config) {
  std::string text = "Mounted volumes:\n";
  text += Padded(" Unit", kUnitColumn) + "Size\n";
  if (!config.adfImage.empty()) {
    text += Padded("DF0:", kUnitColumn) + std::to_string(kSimAdfBytes / 1024) + "K\n";
  }
  for (const Volume& volume : config.volumes) {
    std::error_code ec;
    const fs::space_info space = fs::space(ConfigPath(volume.hostFolder), ec);
    const uintmax_t kilobytes = ec ? 0 : space.capacity / 1024;
    text += Padded(volume.name + ":", kUnitColumn) + std::to_string(kilobytes) + "K\n";
  }
  return text;
}

// One line per entry: its field, its name, spaces, "\n".
std::string DirectoryListing(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    AppendField(text, entry.directory);
    text += Padded(entry.name, kNameColumn) + "\n";
  }
  return text;
}

// Lines no folder can hold, for the hostile-names fault: each must be left
// out by the PC, never reach a name outside the folder listed.
std::string HostileLines() {
  std::string text;
  for (const char* name : {"..", ".", "a/b", ""}) {
    AppendField(text, true);
    text += Padded(name, kNameColumn) + "\n";
  }
  return text;
}

// Records of a field, a name and one space. A name with a space in it would
// end early and put the records after it out of step, so it is left out.
std::string ShortListing(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) {
    if (entry.name.find(' ') != std::string::npos) continue;
    AppendField(text, entry.directory);
    text += entry.name + " ";
  }
  return text + "\n";
}

// The folder that "DDIR" lists: the one the last accepted "DCMD" listed, and
// before any the root of the first volume.
struct ShortListingFolder {
  fs::path folder;
  fs::path root;
};

void Answer(PeerLink& link, const std::string& text, size_t pauseAt = 0, uint32_t pauseMs = 0) {
  Companion::WriteWord(link, words::kOkok);
  const size_t first = pauseMs > 0 ? std::min(pauseAt, text.size()) : text.size();
  WritePaced(link, reinterpret_cast<const uint8_t*>(text.data()), first);
  if (first == text.size()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  WritePaced(link, reinterpret_cast<const uint8_t*>(text.data()) + first, text.size() - first);
}

}  // namespace

void RegisterBrowseHandlers(Companion& companion) {
  auto current = std::make_shared<ShortListingFolder>();

  companion.Register(words::kDinf, [](Companion& c, PeerLink& link) {
    if (c.config().faults.refuseListings) {
      Companion::WriteWord(link, words::kNono);
      return;
    }
    Answer(link, VolumeListing(c.config()));
  });

  companion.Register(words::kDcmd, [current](Companion& c, PeerLink& link) {
    if (c.config().faults.refuseListings) {
      Companion::WriteWord(link, words::kNono);
      return;
    }
    Companion::WriteWord(link, words::kOkok);
    std::string path;
    if (!Companion::ReadText(link, path, kLongestPath, kPcSilenceMs)) {
      Companion::WriteWord(link, words::kNono);
      return;
    }
    const auto& volumes = c.config().volumes;
    const auto folder = ResolveAmigaFolder(volumes, path);
    const auto root =
        folder ? ResolveAmigaFolder(volumes, path.substr(0, path.find(':') + 1)) : std::nullopt;
    if (!folder || !root) {
      Companion::WriteWord(link, words::kNono);
      return;
    }
    *current = {*folder, *root};
    std::string listing = DirectoryListing(ReadFolder(*folder, *root));
    if (c.config().faults.hostileNames) listing += HostileLines();
    size_t pauseAt = 0;
    for (uint32_t line = 0;
         line < c.config().faults.pauseListingAfter && pauseAt != std::string::npos; ++line) {
      pauseAt = listing.find('\n', pauseAt == 0 && line == 0 ? 0 : pauseAt + 1);
    }
    pauseAt = pauseAt == std::string::npos ? listing.size() : pauseAt + 1;
    Answer(link, listing, pauseAt, c.config().faults.pauseListingMs);
  });

  companion.Register(words::kDdir, [current](Companion& c, PeerLink& link) {
    if (c.config().faults.refuseListings) {
      Companion::WriteWord(link, words::kNono);
      return;
    }
    const auto& volumes = c.config().volumes;
    if (current->folder.empty() && !volumes.empty()) {
      if (const auto root = VolumeRoot(volumes.front())) *current = {*root, *root};
    }
    Answer(link, current->folder.empty()
                     ? std::string("\n")
                     : ShortListing(ReadFolder(current->folder, current->root)));
  });
}

}  // namespace mivo::sim
