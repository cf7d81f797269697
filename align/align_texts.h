// Texts of the executable aligner that the user sees.
#pragma once

namespace mivo::texts {

inline constexpr char kTooBigFile[] = "Too Big file";
inline constexpr char kNotAmigaObject[] = "The source file is not an Amiga Object";
inline constexpr char kNotValidExecutable[] = "The source file is not an valid Amiga executable";
inline constexpr char kAlignErrorCaption[] = "Error";

}  // namespace mivo::texts
