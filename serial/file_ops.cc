/*
 * Passes reads and writes on to a LocalFile; a null file reads 0 bytes, and a short write counts
 * as failure.
 */
#include "serial/local_file.h"

namespace mivo {

uint32_t PortRead(LocalFile* file, uint8_t* buffer, uint32_t count) {
  return file ? file->Read(buffer, count) : 0;
}

int FileWrite(LocalFile* file, const uint8_t* bytes, uint32_t count) {
  return file && file->Write(bytes, count) == count ? 1 : 0;
}

}  // namespace mivo
