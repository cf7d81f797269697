// The name of a local file without its folders, for the Amiga name of a file
// sent. Windows and POSIX paths alike: a path typed on Windows may use either
// separator and start with a drive.
#pragma once

#include <string>

namespace mivo {

// The part after the last '/' or '\' and after a drive ("C:"): "C:\d\a.txt",
// "C:/d/a.txt", "d/a.txt", "C:a.txt" and "a.txt" all give "a.txt". A path that
// ends in a separator or is a drive alone ("C:\d\", "C:\", "C:") names a
// folder, not a file, and gives "".
std::string LocalFileTitle(const std::string& path);

}  // namespace mivo
