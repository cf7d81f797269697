/* The companion's side of the link. Every wait on the PC is bounded, so a PC
   that goes away mid-transfer leaves the companion waiting for its next word
   again, never stuck inside a transfer. */
#include "companion.h"

#include "companion_platform.h"

/* The PC answers a block or sends the next one at once; this long without a
   byte means it has gone (its own stall is 10 s). */
#define kStallMs 12000u
/* Once a block or a word has begun the rest follows in one go. */
#define kGapMs 1000u
/* A cancel word that stands where a short last block was due arrives within this. */
#define kShortBlockLingerMs 60u
/* Once the PC has sent a word where a block was due it waits for an answer:
   a block that begins with the same four bytes goes on well within this. */
#define kWordLingerMs 150u
/* After "SPAR" the PC waits twice (its wait time + 1 s) before its "OKOK";
   its wait time is at most 10 s. */
#define kSparReplyMs 30000u
/* A refused block is sent again; this many refusals in a row end the transfer. */
#define kMostRefusals 32u

static uint8_t block[kBlockBytes];
static char pathText[kPathBytes];
static char currentDirectory[kPathBytes];
static uint32_t announcedBlockLength = kBlockBytes;

uint32_t CompanionAnnouncedBlockLength(void) { return announcedBlockLength; }

uint32_t CompanionByteSum(const uint8_t* bytes, uint32_t count) {
  uint32_t sum = 0;
  uint32_t i;
  for (i = 0; i < count; ++i) sum += bytes[i];
  return sum;
}

static int Same(const uint8_t* a, const char* word) {
  return a[0] == (uint8_t)word[0] && a[1] == (uint8_t)word[1] && a[2] == (uint8_t)word[2] &&
         a[3] == (uint8_t)word[3];
}

static void Say(const char* word) { PlatWrite((const uint8_t*)word, 4); }

static void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = (uint8_t)(value >> 24);
  at[1] = (uint8_t)(value >> 16);
  at[2] = (uint8_t)(value >> 8);
  at[3] = (uint8_t)value;
}

static uint32_t Big32(const uint8_t* at) {
  return (uint32_t)at[0] << 24 | (uint32_t)at[1] << 16 | (uint32_t)at[2] << 8 | at[3];
}

/* Bytes read while telling a cancel from a block that were the PC's next
   words: they are read again, ahead of the line, before anything else. */
static uint8_t carried[kBlockBytes];
static uint32_t carriedCount;
static uint32_t carriedAt;

static void Carry(const uint8_t* bytes, uint32_t count) {
  uint32_t i;
  if (count > sizeof carried) count = sizeof carried;
  for (i = 0; i < count; ++i) carried[i] = bytes[i];
  carriedCount = count;
  carriedAt = 0;
}

/* PlatRead and PlatPending, the carried bytes first. */
static uint32_t Read(uint8_t* dst, uint32_t count, uint32_t firstMs, uint32_t gapMs) {
  uint32_t got = 0;
  while (got < count && carriedAt < carriedCount) dst[got++] = carried[carriedAt++];
  if (got == count) return got;
  return got + PlatRead(dst + got, count - got, got > 0 ? gapMs : firstMs, gapMs);
}

static uint32_t Pending(void) { return carriedCount - carriedAt + PlatPending(); }

/* Drops whatever the PC is still sending until the line is quiet. */
static void Settle(uint32_t quietMs) {
  uint8_t sink[64];
  while (Read(sink, sizeof sink, quietMs, quietMs) > 0) {
  }
}

enum Heard { kNothing, kAbortWord, kProbeWord };

/* The same, for a receiver that has lost its place in the PC's stream: the
   PC's cancel ("ABRT") or a fresh start ("?CON") may be among what it drops,
   right behind the bytes already read (`seen`, the last `count` of them). */
static enum Heard SettleWatching(const uint8_t* seen, uint32_t count, uint32_t quietMs) {
  uint8_t window[4] = {0, 0, 0, 0};
  uint8_t sink[64];
  uint32_t i, n, have = 0;
  for (i = count > 4 ? count - 4 : 0; i < count; ++i) {
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = seen[i];
    ++have;
  }
  for (;;) {
    if (have >= 4 && Same(window, "ABRT")) return kAbortWord;
    if (have >= 4 && Same(window, "?CON") && Pending() == 0) return kProbeWord;
    n = Read(sink, 1, quietMs, quietMs);
    if (n == 0) return kNothing;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = sink[0];
    ++have;
  }
}

/* Four bytes of an answer; 0 when the PC stays silent or stops part-way. */
static int ReadWord(uint8_t* word, uint32_t firstMs) { return Read(word, 4, firstMs, kGapMs) == 4; }

/* The text after a command word, up to its NUL. 0 when it does not fit the
   buffer (the rest is read and dropped) or the PC stops before the NUL. */
static int ReadPath(char* text) {
  uint32_t length = 0;
  int fits = 1;
  for (;;) {
    uint8_t byte;
    if (Read(&byte, 1, kGapMs * 3, kGapMs) != 1) return 0;
    if (byte == 0) break;
    if (length + 1 < kPathBytes) {
      text[length++] = (char)byte;
    } else {
      fits = 0;
    }
  }
  text[length] = 0;
  return fits;
}

/* --- block sender: the companion sends, the PC receives --- */

typedef int (*BlockSource)(void* context, uint32_t offset, uint8_t* dst, uint32_t count);

/* Every block goes at the full length, the last one padded with zeros; an
   empty file goes as one block of zeros, which the PC takes and stores
   nothing of. Ends on "TITI", on anything but "OKOK"/"NONO", or when the PC
   goes silent. */
static void SendBlocks(uint32_t total, BlockSource source, void* context) {
  uint32_t offset = 0;
  do {
    const uint32_t left = total - offset;
    const uint32_t count = left < kBlockBytes ? left : kBlockBytes;
    uint32_t i;
    uint32_t refusals = 0;
    uint8_t sum[4];
    for (i = count; i < kBlockBytes; ++i) block[i] = 0;
    if (count > 0 && !source(context, offset, block, count)) return;
    PutBig32(sum, CompanionByteSum(block, kBlockBytes));
    for (;;) {
      uint8_t answer[4];
      PlatWrite(block, kBlockBytes);
      if (!ReadWord(answer, kStallMs)) return;
      if (Same(answer, "NONO")) {
        if (++refusals > kMostRefusals) return;
        continue;
      }
      if (Same(answer, "?CON")) {
        Say("CONT"); /* the PC has started afresh */
        return;
      }
      if (!Same(answer, "OKOK")) {
        if (!Same(answer, "TITI")) PlatOutOfPlace("answer to a block", answer, 4);
        return;
      }
      PlatWrite(sum, 4);
      if (!ReadWord(answer, kStallMs)) return;
      if (Same(answer, "OKOK")) break;
      if (Same(answer, "NONO")) {
        if (++refusals > kMostRefusals) return;
        continue;
      }
      if (!Same(answer, "TITI")) PlatOutOfPlace("answer to a checksum", answer, 4);
      return;
    }
    offset += count;
  } while (offset < total);
}

/* --- block receiver: the PC sends, the companion receives --- */

typedef int (*BlockSink)(void* context, const uint8_t* src, uint32_t count);
/* Called before the last block's "OKOK": what makes the transfer complete on
   this side (a rename, the last track), so that a failure still reaches the PC. */
typedef int (*BlockFinish)(void* context);

/* kRefused: the block was refused and comes again; the others end the receive. */
enum ReceiveEnd { kReceived, kAborted, kVanished, kSinkFailed, kRefused };

/* A block or checksum that cannot be taken (`seen`: the `count` bytes of it
   that came). The rest of what the PC sends is dropped, watching for its
   cancel or a fresh probe; otherwise the block is refused with "NONO", until
   too many refusals in a row mean the PC has lost its place for good. */
static enum ReceiveEnd Refuse(const uint8_t* seen, uint32_t count, uint32_t* refusals) {
  const enum Heard heard = SettleWatching(seen, count, kGapMs / 4);
  if (heard == kAbortWord) return kAborted;
  if (heard == kProbeWord) {
    Say("CONT");
    return kVanished;
  }
  if (++*refusals > kMostRefusals) return kVanished;
  Say("NONO");
  return kRefused;
}

/* "ABRT" where a block was due, and nothing after it. */
static int IsAbort(const uint8_t* bytes, uint32_t got, uint32_t count) {
  if (got < 4 || !Same(bytes, "ABRT")) return 0;
  return got < count || Pending() == 0;
}

static enum ReceiveEnd ReceiveBlocks(uint32_t total, BlockSink sink, BlockFinish finish,
                                     void* context) {
  uint32_t received = 0;
  uint32_t refusals = 0;
  do {
    const uint32_t left = total - received;
    const uint32_t count = left < kBlockBytes ? left : kBlockBytes;
    /* The first four bytes alone: the PC's cancel ("ABRT"), or its fresh
       start after it gave up ("?CON"), stands where a block was due, and
       nothing follows it until the PC hears back. */
    uint32_t got = Read(block, count < 4 ? count : 4, kStallMs, kGapMs);
    uint8_t sum[4];
    if (count > 0 && got == 0) return kVanished;
    if (got == 4 && count > 4) {
      const int word = Same(block, "ABRT") || Same(block, "?CON");
      const uint32_t more = Read(block + 4, count - 4, word ? kWordLingerMs : kGapMs, kGapMs);
      if (word && more == 0) {
        if (Same(block, "ABRT")) return kAborted;
        Say("CONT");
        return kVanished;
      }
      got += more;
    }
    if (IsAbort(block, got, count)) {
      /* What came after the cancel is no block but the PC's next words, its
         probe first: they go to the word loop, not away. */
      Carry(block + 4, got - 4);
      return kAborted;
    }
    if (got != count || Pending() > 0) {
      /* Short, or more than a block: the PC's cancel may stand right behind
         a block it had already sent, or it probes afresh after giving up. */
      const enum ReceiveEnd end = Refuse(block, got > count ? count : got, &refusals);
      if (end != kRefused) return end;
      continue;
    }
    Say("OKOK");
    got = Read(sum, 4, kStallMs, kGapMs);
    if (got == 0) return kVanished;
    if (got != 4 || Big32(sum) != CompanionByteSum(block, count)) {
      if (got == 4 && Same(sum, "ABRT")) return kAborted;
      const enum ReceiveEnd end = Refuse(sum, got, &refusals);
      if (end != kRefused) return end;
      continue;
    }
    refusals = 0;
    if ((count > 0 && !sink(context, block, count)) ||
        (received + count >= total && finish && !finish(context))) {
      /* Neither answer fits: anything else makes the PC give up at once. */
      Say("FAIL");
      return kSinkFailed;
    }
    Say("OKOK");
    received += count;
  } while (received < total);
  return kReceived;
}

/* --- listings --- */

static uint8_t textOut[128];
static uint32_t textLength;

static void TextFlush(void) {
  if (textLength > 0) PlatWrite(textOut, textLength);
  textLength = 0;
}

static void TextByte(uint8_t byte) {
  if (textLength == sizeof textOut) TextFlush();
  textOut[textLength++] = byte;
}

static void TextString(const char* text) {
  while (*text) TextByte((uint8_t)*text++);
}

/* A name that the PC's parsers could not read back as one entry is left out. */
static int Listable(const char* name) {
  if (!name[0]) return 0;
  for (; *name; ++name) {
    if (*name == '\n' || *name == ':') return 0;
  }
  return 1;
}

static void VolumeLine(void* context, const char* name) {
  const char* at;
  (void)context;
  if (!Listable(name)) return;
  for (at = name; *at; ++at) {
    if (*at == ' ') return; /* the list reads a name up to its first space */
  }
  TextString(name);
  TextString(":\n");
}

/* "DCMD": the field (first byte 0 for a directory), the name, "\n". */
static void EntryLine(void* context, const char* name, int isDirectory) {
  (void)context;
  if (!Listable(name)) return;
  TextByte(isDirectory ? 0 : 1);
  TextByte(0);
  TextByte(0);
  TextByte(0);
  TextString(name);
  TextByte('\n');
}

/* "DDIR": the field, the name and one space; names with a space in them
   cannot be told apart there and are left out. */
static void ShortEntry(void* context, const char* name, int isDirectory) {
  const char* at;
  (void)context;
  if (!Listable(name)) return;
  for (at = name; *at; ++at) {
    if (*at == ' ') return;
  }
  TextByte(isDirectory ? 0 : 1);
  TextByte(0);
  TextByte(0);
  TextByte(0);
  TextString(name);
  TextByte(' ');
}

static void Copy(char* to, const char* from) {
  uint32_t i = 0;
  while (from[i] && i + 1 < kPathBytes) {
    to[i] = from[i];
    ++i;
  }
  to[i] = 0;
}

/* --- the words --- */

static void ListVolumes(void) {
  Say("OKOK");
  textLength = 0;
  PlatListVolumes(VolumeLine, 0);
  TextFlush();
}

static void ListDirectory(void) {
  Say("OKOK");
  if (!ReadPath(pathText)) {
    Say("NONO");
    return;
  }
  textLength = 0;
  /* The answer to the path can only come once the directory has opened. */
  TextString("OKOK");
  if (!PlatListDirectory(pathText, EntryLine, 0)) {
    textLength = 0;
    Say("NONO");
    return;
  }
  TextFlush();
  Copy(currentDirectory, pathText);
}

static void ListShort(void) {
  Say("OKOK");
  textLength = 0;
  PlatListDirectory(currentDirectory, ShortEntry, 0);
  TextFlush();
}

struct FileSource {
  long file;
};

static int FromFile(void* context, uint32_t offset, uint8_t* dst, uint32_t count) {
  struct FileSource* source = (struct FileSource*)context;
  (void)offset;
  return PlatReadFile(source->file, dst, count) == (int32_t)count;
}

static void SendFile(void) {
  struct FileSource source;
  uint32_t size = 0;
  uint8_t sizeBytes[4];
  if (!ReadPath(pathText)) {
    Say("NONO");
    return;
  }
  source.file = PlatOpenRead(pathText, &size);
  if (source.file <= 0) {
    Say("NONO");
    return;
  }
  Say("OKOK");
  PutBig32(sizeBytes, size);
  PlatWrite(sizeBytes, 4);
  SendBlocks(size, FromFile, &source);
  PlatClose(source.file);
}

struct FileSink {
  long file;
  const char* path;
  int committed;
};

static int ToFile(void* context, const uint8_t* src, uint32_t count) {
  struct FileSink* sink = (struct FileSink*)context;
  return PlatWriteFile(sink->file, src, count);
}

static int CommitFile(void* context) {
  struct FileSink* sink = (struct FileSink*)context;
  sink->committed = 1; /* the temporary is gone either way */
  return PlatCommitTemp(sink->file, sink->path);
}

static void ReceiveFile(void) {
  struct FileSink sink;
  uint8_t sizeBytes[4];
  uint32_t size;
  if (!ReadPath(pathText)) {
    Say("NONO");
    return;
  }
  Say("OKOK");
  if (!ReadWord(sizeBytes, kStallMs)) return;
  size = Big32(sizeBytes);
  sink.path = pathText;
  sink.committed = 0;
  sink.file = PlatCreateTemp(pathText, size);
  if (sink.file <= 0) {
    Say("NONO");
    return;
  }
  Say("OKOK");
  ReceiveBlocks(size, ToFile, CommitFile, &sink);
  if (!sink.committed) PlatDiscardTemp(sink.file, pathText);
}

static int FromRom(void* context, uint32_t offset, uint8_t* dst, uint32_t count) {
  const uint8_t* rom = (const uint8_t*)context;
  uint32_t i;
  for (i = 0; i < count; ++i) dst[i] = rom[offset + i];
  return 1;
}

static void SendRom(void) { SendBlocks(kRomBytes, FromRom, (void*)PlatRom()); }

struct Track {
  uint8_t* buffer;
  uint32_t number; /* the track in the buffer, or the one being filled */
  uint32_t filled;
  int loaded;
};

static int FromDisk(void* context, uint32_t offset, uint8_t* dst, uint32_t count) {
  struct Track* track = (struct Track*)context;
  const uint32_t number = offset / kTrackBytes;
  const uint32_t at = offset - number * kTrackBytes;
  uint32_t i;
  if (!track->loaded || track->number != number) {
    if (!PlatDiskReadTrack(number, track->buffer)) return 0;
    track->number = number;
    track->loaded = 1;
  }
  /* 11,264 is eleven blocks: a block never spans two tracks. */
  for (i = 0; i < count; ++i) dst[i] = track->buffer[at + i];
  return 1;
}

static void SendDisk(void) {
  struct Track track;
  if (!PlatDiskOpen(0)) {
    Say("NONO");
    return;
  }
  track.buffer = PlatTrackBuffer();
  track.loaded = 0;
  track.number = 0;
  SendBlocks(kDiskBytes, FromDisk, &track);
  PlatDiskClose();
}

static int ToDisk(void* context, const uint8_t* src, uint32_t count) {
  struct Track* track = (struct Track*)context;
  uint32_t i;
  for (i = 0; i < count; ++i) track->buffer[track->filled + i] = src[i];
  track->filled += count;
  if (track->filled < kTrackBytes) return 1;
  track->filled = 0;
  return PlatDiskWriteTrack(track->number++, track->buffer);
}

static void ReceiveDisk(void) {
  struct Track track;
  if (!PlatDiskOpen(1)) {
    /* The PC sends its first block at once: it meets this refusal and gives up. */
    Say("NONO");
    Settle(kGapMs / 2);
    return;
  }
  track.buffer = PlatTrackBuffer();
  track.number = 0;
  track.filled = 0;
  track.loaded = 0;
  ReceiveBlocks(kDiskBytes, ToDisk, 0, &track);
  PlatDiskClose();
}

static void TakeParameters(void) {
  uint8_t record[4];
  uint8_t word[4];
  uint32_t oldBaud = PlatBaud();
  uint32_t length, baud, have = 0;
  if (!ReadWord(record, kGapMs * 3)) return;
  length = (uint32_t)record[0] << 8 | record[1];
  baud = (uint32_t)record[2] << 8 | record[3];
  if (length > 0) announcedBlockLength = length;
  if (!PlatSetBaud(baud)) return; /* the PC hears nothing and goes back */
  /* Noise from the change of rate may come first: look for the word. */
  for (;;) {
    uint8_t byte;
    if (Read(&byte, 1, kSparReplyMs, kSparReplyMs) != 1) break;
    if (have == 4) {
      word[0] = word[1];
      word[1] = word[2];
      word[2] = word[3];
      word[3] = byte;
    } else {
      word[have++] = byte;
    }
    if (have == 4 && Same(word, "OKOK")) {
      Say("OKOK");
      return;
    }
  }
  /* The PC gave up and went back to the old rate: so does the companion. */
  PlatSetBaud(oldBaud);
}

typedef void (*WordHandler)(void);
struct Word {
  char text[5];
  WordHandler handler;
};

static void Probe(void) { Say("CONT"); }

static const struct Word kWords[] = {
    {"?CON", Probe},       {"DINF", ListVolumes},    {"DDIR", ListShort}, {"DCMD", ListDirectory},
    {"RFIL", SendFile},    {"SFIL", ReceiveFile},    {"RROM", SendRom},   {"RDIS", SendDisk},
    {"SDIS", ReceiveDisk}, {"SPAR", TakeParameters},
};

/* Words the PC sends to end a transfer; once it has ended they can still arrive. */
static int Late(const uint8_t* word) {
  return Same(word, "ABRT") || Same(word, "TITI") || Same(word, "OKOK") || Same(word, "NONO");
}

void CompanionServe(void) {
  uint8_t window[4];
  uint32_t have = 0;
  uint32_t junk = 0;
  currentDirectory[0] = 0;
  while (!PlatQuit()) {
    uint8_t byte;
    uint32_t i;
    if (Read(&byte, 1, kForever, kForever) != 1) continue;
    if (have == 4) {
      window[0] = window[1];
      window[1] = window[2];
      window[2] = window[3];
      window[3] = byte;
      ++junk;
    } else {
      window[have++] = byte;
    }
    if (have < 4) continue;
    for (i = 0; i < sizeof kWords / sizeof kWords[0]; ++i) {
      if (Same(window, kWords[i].text)) break;
    }
    if (i < sizeof kWords / sizeof kWords[0]) {
      if (junk > 0) PlatOutOfPlace("bytes before a word", window, 0);
      kWords[i].handler();
      have = 0;
      junk = 0;
    } else if (Late(window)) {
      PlatOutOfPlace("a word outside a transfer", window, 4);
      have = 0;
      junk = 0;
    }
  }
}
