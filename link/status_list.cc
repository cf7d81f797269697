/*
 * Fallbacks for a list with no diagnostics sink, progress display or multiple selection of its
 * own.
 */
#include "link/status_list.h"

#include <cstdio>

namespace mivo {

void StatusList::Diagnostic(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void StatusList::Progress(const ProgressFigures&) {}

std::vector<int> StatusList::SelectedRows() const {
  const int row = Selected();
  if (row < 0) return {};
  return {row};
}

}  // namespace mivo
