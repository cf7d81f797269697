/*
 * The test covers the whole text: one invalid byte converts all.
 */
#include "app/display_text.h"

#include "names/amiga_names.h"

namespace mivo {

std::string DisplayText(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  return AmigaToUtf8(bytes);
}

}  // namespace mivo
