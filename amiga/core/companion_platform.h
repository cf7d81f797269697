/* What the companion's protocol needs of the machine it runs on. The Amiga
   build (m68k/) drives Paula, dos.library and trackdisk.device; the PC build
   (host/) stands in for them with a socket, folders and image files, so the
   same protocol code is tested against mivo without an emulator. */
#ifndef MIVO_COMPANION_PLATFORM_H
#define MIVO_COMPANION_PLATFORM_H

#include <stdint.h>

#define kForever 0xFFFFFFFFu
#define kTrackBytes 11264u
#define kDiskBytes 901120u
#define kRomBytes 524288u

/* --- the serial line --- */
/* Reads up to `count` bytes: waits at most `firstMs` for the first one and
   `gapMs` for each one after it. Gives the count read; 0 also when the user
   asked the companion to quit. */
uint32_t PlatRead(uint8_t* dst, uint32_t count, uint32_t firstMs, uint32_t gapMs);
/* Bytes received and not read yet. */
uint32_t PlatPending(void);
void PlatWrite(const uint8_t* src, uint32_t count);
/* Waits until the last byte written has left, then changes the rate. False
   for a rate the hardware cannot make. */
int PlatSetBaud(uint32_t baud);
uint32_t PlatBaud(void);
/* True once the user has asked the companion to stop (Ctrl-C). */
int PlatQuit(void);
/* A word or a byte out of place: the PC build's strict mode records it. */
void PlatOutOfPlace(const char* what, const uint8_t* bytes, uint32_t count);

/* --- files --- */
/* A file to read: a handle above 0 and its size, or 0 when it cannot be read. */
long PlatOpenRead(const char* path, uint32_t* size);
int32_t PlatReadFile(long file, uint8_t* dst, uint32_t count);
void PlatClose(long file);
/* A new temporary file beside `path` for `size` bytes; 0 when it cannot be
   made there or the volume has no room for `size` bytes. */
long PlatCreateTemp(const char* path, uint32_t size);
int PlatWriteFile(long file, const uint8_t* src, uint32_t count); /* 1: all written */
/* Closes the temporary file and puts it in place of `path`; 1 when done. */
int PlatCommitTemp(long file, const char* path);
/* Closes and removes the temporary file. */
void PlatDiscardTemp(long file, const char* path);

/* --- listings --- */
typedef void (*VolumeSink)(void* context, const char* name);
typedef void (*EntrySink)(void* context, const char* name, int isDirectory);
void PlatListVolumes(VolumeSink sink, void* context);
/* 0 when `path` is not a directory that can be read. An empty path is the
   companion's current directory. */
int PlatListDirectory(const char* path, EntrySink sink, void* context);

/* --- ROM and floppy --- */
const uint8_t* PlatRom(void);
/* Opens DF0: for reading or writing a whole disk: 0 when there is no disk, or
   it is write-protected and `forWrite` is set. */
int PlatDiskOpen(int forWrite);
int PlatDiskReadTrack(uint32_t track, uint8_t* dst);        /* 1: read */
int PlatDiskWriteTrack(uint32_t track, const uint8_t* src); /* 1: written */
void PlatDiskClose(void);                                   /* motor off */
/* A buffer of a whole track where the disk's hardware can reach it. */
uint8_t* PlatTrackBuffer(void);

#endif
