/* The companion's protocol: the word loop and everything each word starts. */
#ifndef MIVO_COMPANION_H
#define MIVO_COMPANION_H

#include <stdint.h>

#define kCompanionName "MivoTransPc"
/* Every transfer moves 1,024-byte blocks: the PC's jobs use that length
   whatever "SPAR" last announced. */
#define kBlockBytes 1024u
/* The longest Amiga path the companion takes, its NUL included. */
#define kPathBytes 256u

/* Serves the PC until the user asks it to stop. */
void CompanionServe(void);

/* The block checksum: the bytes summed modulo 2^32. */
uint32_t CompanionByteSum(const uint8_t* bytes, uint32_t count);

/* The block length that the last "SPAR" announced. */
uint32_t CompanionAnnouncedBlockLength(void);

#endif
