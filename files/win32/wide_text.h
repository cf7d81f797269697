// UTF-8, the encoding of every name inside mivo, to and from the UTF-16 that
// the wide-character Windows calls take, so that names outside the ANSI code
// page survive.
#pragma once

#include <string>

namespace mivo::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace mivo::win32
