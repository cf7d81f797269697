#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/win32/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  // Everything inside mivo is UTF-8, the console's output included.
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(mivo::win32::Narrow(argv[i]));
  return mivo::cli::RunMivo(args, std::cout, std::cerr);
}
