// Texts of the executable aligner that the user sees.
#pragma once

namespace mivo::texts {

inline constexpr char kTooBigFile[] = "Too Big file";
inline constexpr char kNotAmigaObject[] = "The source file is not an Amiga Object";
inline constexpr char kNotValidExecutable[] = "The source file is not an valid Amiga executable";
inline constexpr char kAlignErrorCaption[] = "Error";
// "The destination <path> cannot be written: <why>".
inline constexpr char kAlignDestination[] = "The destination ";
inline constexpr char kAlignCannotBeWritten[] = " cannot be written: ";
inline constexpr char kAlignDestIsSource[] = "it is the source file itself";
inline constexpr char kAlignReadOnly[] = "it is read-only";
inline constexpr char kAlignFolderNotWritable[] = "its folder cannot be written";

}  // namespace mivo::texts
