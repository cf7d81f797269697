// Answers of the three listings and the rows each must give, shared by the
// parser tests and the tests of the listings on the in-memory line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/listing_parsers.h"

namespace mivo::testing {

enum class Listing { kVolumes, kDirectory, kShort };

inline const char* ListingName(Listing kind) {
  switch (kind) {
    case Listing::kVolumes:
      return "DINF";
    case Listing::kDirectory:
      return "DCMD";
    case Listing::kShort:
      return "DDIR";
  }
  return "?";
}

inline std::unique_ptr<ListingParser> MakeParser(Listing kind, ListingParser::EntrySink sink) {
  switch (kind) {
    case Listing::kVolumes:
      return std::make_unique<VolumeListParser>(std::move(sink));
    case Listing::kDirectory:
      return std::make_unique<DirectoryListParser>(std::move(sink));
    case Listing::kShort:
      return std::make_unique<ShortDirectoryListParser>(std::move(sink));
  }
  return nullptr;
}

struct ListingCase {
  const char* name;
  Listing kind;
  std::string answer;
  std::vector<std::string> rows;
};

// Entry fields of the directory answers: a directory's begins with byte 0.
inline std::string DirField() { return std::string("\0\x12\x34\x56", 4); }
inline std::string FileField() { return std::string("\x01\0\0\0", 4); }

inline std::vector<ListingCase> ListingCases() {
  const std::string dir = DirField();
  const std::string file = FileField();
  return {
      {"volumes with sizes", Listing::kVolumes, "DF0:      880K\nRAM:      0K\n", {"DF0:", "RAM:"}},
      {"heading line", Listing::kVolumes, "Mounted disks:\nDH0:  20M\n", {"DH0:"}},
      {"line starting with a space", Listing::kVolumes, " DF1:\nDF0: 880K\n", {"DF0:"}},
      {"name with a space", Listing::kVolumes, "My Disk: more text\nWork:\n", {"Work:"}},
      {"leading colon", Listing::kVolumes, ":DH1: 40M\n", {"DH1:"}},
      {"lone colon line", Listing::kVolumes, ":\nRAM:\n", {"RAM:"}},
      {"no newline at the end", Listing::kVolumes, "DF0:\nRAD:", {"DF0:", "RAD:"}},
      {"two names on a line", Listing::kVolumes, "DF0:RAM:\n", {"DF0:"}},

      {"directory", Listing::kDirectory, dir + "Work\n", {"Work"}},
      {"file", Listing::kDirectory, file + "Work\n", {"Work [FILE]"}},
      {"trailing spaces",
       Listing::kDirectory,
       dir + "Work    \n" + file + "Work   \n",
       {"Work", "Work [FILE]"}},
      // Spaces inside a name stay, so the entry names a file that exists; the
      // padding after it goes.
      {"name with a space", Listing::kDirectory, file + "My File\n", {"My File [FILE]"}},
      {"name with spaces and padding",
       Listing::kDirectory,
       dir + "Old  Games 2   \n" + file + "a b c" + std::string(27, ' ') + "\n",
       {"Old  Games 2", "a b c [FILE]"}},
      {"name after spaces", Listing::kDirectory, dir + "  lead\n", {"  lead"}},
      {"spaces only", Listing::kDirectory, file + "    \n", {" [FILE]"}},
      {"field only, directory", Listing::kDirectory, dir + "\n", {""}},
      {"field only, file", Listing::kDirectory, file + "\n", {" [FILE]"}},
      {"newline and NUL inside the field",
       Listing::kDirectory,
       std::string("\x02\n\0\n", 4) + "a\n",
       {"a [FILE]"}},
      // The first line holds two bytes before its "\n": the "\n" and the next
      // line's first byte complete the field, so the rows shift.
      {"short line shifts the next",
       Listing::kDirectory,
       "ab\n" + dir + "src\n",
       {"\x12\x34\x56src [FILE]"}},
      {"several entries",
       Listing::kDirectory,
       dir + "src\n" + file + "readme\n" + dir + "c\n",
       {"src", "readme [FILE]", "c"}},

      {"two records", Listing::kShort, dir + "Alpha " + dir + "Beta \n", {"Alpha", "Beta"}},
      {"record without its space", Listing::kShort, dir + "Gamma\n", {}},
      {"spaces before the name", Listing::kShort, dir + "  Delta " + dir + "\nEpsi ", {"Delta"}},
      {"several records",
       Listing::kShort,
       dir + "One " + file + "Two " + dir + "Six ",
       {"One", "Two", "Six"}},
      // After a record's space the next four bytes are a field, a "\n" among
      // them too: the last byte of the following field (0x56, 'V') joins the name.
      {"newline after a record", Listing::kShort, dir + "One \n" + dir + "Six ", {"One", "VSix"}},
      {"newline after the field",
       Listing::kShort,
       dir + "On\n" + dir + "\n" + dir + "Six ",
       {"Six"}},
  };
}

}  // namespace mivo::testing
