// How the program's texts are shown: the one conversion from the bytes that
// the rows and the title hold to the UTF-8 that a view's toolkit takes. The
// bytes themselves stay as they are everywhere below the views, so that an
// Amiga name goes back to the Amiga exactly as it came.
#pragma once

#include <string>

namespace mivo {

// Amiga names are Latin-1; the program's own texts are ASCII and local file
// names UTF-8, and a row may hold both ("Envoie du fichier: PATH dans NAME").
// Bytes that are valid UTF-8 are shown as they are, any others as Latin-1.
std::string DisplayText(const std::string& bytes);

}  // namespace mivo
