// The mivo command line: the operations of the program from a shell.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mivo::cli {

// Runs one mivo command; `args` excludes the program name. Gives the exit code.
int RunMivo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mivo::cli
