/* The companion on the Amiga itself: Paula's serial registers (an interrupt
   fills a ring so that no byte is lost while the program works), timer.device
   for the waits, dos.library for files and listings, trackdisk.device for
   DF0:, the ROM where the hardware maps it. Runs from Kickstart 1.3 on; AROS
   has no serial.device, so the hardware is driven directly on every system,
   after claiming it from misc.resource where that exists. */
#include <stddef.h>
#include <stdint.h>

#include "../core/companion.h"
#include "../core/companion_platform.h"

uint32_t CallLib(void* base, long offset, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3,
                 void* a0, void* a1);
uint32_t AmigaMain(const char* arguments, uint32_t length);

/* Library functions lie below the library's base, so the positive offsets below are negated here.
   dos.library takes its arguments from d1 on, which is why its calls pass 0 for d0. */
#define Lib(base, lvo, d0, d1, d2, d3, a0, a1)                                            \
  CallLib((base), -(lvo), (uint32_t)(d0), (uint32_t)(d1), (uint32_t)(d2), (uint32_t)(d3), \
          (void*)(a0), (void*)(a1))

/* exec */
#define kForbid 132
#define kPermit 138
#define kAllocMem 198
#define kFreeMem 210
#define kFindTask 294
#define kSetSignal 306
#define kWait 318
#define kSignal 324
#define kAllocSignal 330
#define kFreeSignal 336
#define kSetIntVector 162
#define kOpenDevice 444
#define kCloseDevice 450
#define kDoIO 456
#define kSendIO 462
#define kCheckIO 468
#define kWaitIO 474
#define kAbortIO 480
#define kOpenResource 498
#define kOpenLibrary 552
#define kCloseLibrary 414
/* dos */
#define kOpen 30
#define kClose 36
#define kRead 42
#define kWrite 48
#define kOutput 60
#define kDeleteFile 72
#define kRename 78
#define kLock 84
#define kUnLock 90
#define kExamine 102
#define kExNext 108
#define kInfo 114
#define kCurrentDir 126
#define kLockDosList 654
#define kUnLockDosList 660
#define kNextDosEntry 690
/* misc.resource */
#define kAllocMiscResource 6
#define kFreeMiscResource 12

#define kMemChip 2u
#define kMemPublic 1u
#define kMemClear 0x10000u
#define kModeOldFile 1005
#define kModeNewFile 1006
#define kAccessRead (-2)
#define kCtrlC 0x1000u

/* Paula */
#define Custom16(offset) (*(volatile uint16_t*)(0xDFF000 + (offset)))
#define kSerdatr 0x018
#define kIntreqr 0x01E
#define kSerdat 0x030
#define kSerper 0x032
#define kIntena 0x09A
#define kIntreq 0x09C
#define kIntRbf 0x0800
/* Selects what a write to kIntena or kIntreq does: with it the named bits are set, without it they
   are cleared, and the other bits stay as they are. */
#define kSetClr 0x8000
/* kTbe: the transmit buffer can take another byte. kTsre: the shift register is empty too, so the
   last bit has left. */
#define kTbe 0x2000
#define kTsre 0x1000
#define kIntbRbf 11

/* Structures by their offsets, as Kickstart 1.3 lays them out. */
struct Node {
  void* succ;
  void* pred;
  uint8_t type;
  int8_t pri;
  const char* name;
};
struct MsgPort {
  struct Node node;
  uint8_t flags;
  uint8_t sigBit;
  void* sigTask;
  void* head;
  void* tail;
  void* tailPred;
  uint8_t listType;
  uint8_t pad;
};
struct IoRequest {
  struct Node node;
  struct MsgPort* replyPort;
  uint16_t length;
  void* device;
  void* unit;
  uint16_t command;
  uint8_t flags;
  int8_t error;
};
struct IoStd {
  struct IoRequest io;
  uint32_t actual;
  uint32_t length;
  void* data;
  uint32_t offset;
};
struct TimeRequest {
  struct IoRequest io;
  uint32_t secs;
  uint32_t micro;
};
struct Interrupt {
  struct Node node;
  void* data;
  void (*code)(void);
};
/* dos.library needs this block and InfoData on a longword boundary, so they come from AllocMem and
   not from the stack. */
struct FileInfoBlock {
  int32_t diskKey;
  int32_t dirEntryType;
  char fileName[108];
  int32_t protection;
  int32_t entryType;
  int32_t size;
  int32_t numBlocks;
  int32_t days, minute, tick;
  char comment[80];
  char reserved[36];
};
struct InfoData {
  int32_t softErrors, unit, diskState, numBlocks, numBlocksUsed, bytesPerBlock, diskType;
  void* volumeNode;
  int32_t inUse;
};

/* Must stay a power of two, as the indices wrap by masking. One slot is left free to tell a full
   ring from an empty one, so it holds 8,191 bytes. */
#define kRingBytes 8192u
#define kRingMask (kRingBytes - 1)

void* SysBase;
static void* DOSBase;
static void* MiscBase;
static void* task;
static uint32_t rxSignal, timerSignal;
static struct MsgPort timerPort, diskPort;
static struct TimeRequest* timer;
static int timerOpen;
static struct IoStd* diskIo;
static int diskOpen;
static uint8_t* ring;
/* Each index has one writer, so neither side needs a lock. The ring is empty when they are equal. */
static volatile uint16_t ringHead; /* written by the interrupt */
static volatile uint16_t ringTail; /* written by the program */
/* 0xFFFF means no signal is wanted: Count() cannot reach it. */
static volatile uint16_t wakeAt;   /* signal the program once this many bytes wait */
static struct Interrupt rbfInterrupt;
static void* oldRbfVector;
static uint8_t* trackBuffer;
/* Shared by PlatOpenRead, PlatCreateTemp and PlatListDirectory. A listing keeps its place in it,
   so a sink must not call the other two. */
static struct FileInfoBlock* fib;
static struct InfoData* info;
static uint32_t currentBaud = 9600;
static uint32_t colourClock;
static int quit;

/* The subtraction may wrap and the mask puts it right: head 5 and tail 8190 give 57351, and masked
   7, for slots 8190, 8191 and 0 to 4. */
static uint32_t Count(void) { return (uint16_t)(ringHead - ringTail) & kRingMask; }

/* Level 5: exec calls it with the custom chips in a0 and leaves the
   request bit to the handler. Every byte waiting is taken, so a slow
   program loses nothing until the ring itself is full. */
static void RbfHandler(void) {
  while (Custom16(kIntreqr) & kIntRbf) {
    const uint16_t data = Custom16(kSerdatr);
    /* Cleared after the byte is read and before the loop looks again, so a byte that comes in
       meanwhile sets the bit anew and is taken on the next round. */
    Custom16(kIntreq) = kIntRbf;
    /* With the ring full the new byte is dropped and the unread ones are kept. */
    if (((ringHead + 1) & kRingMask) != ringTail) {
      ring[ringHead] = (uint8_t)data;
      ringHead = (ringHead + 1) & kRingMask;
    }
  }
  if (Count() >= wakeAt) {
    /* One signal for each wait: without this, later bytes would signal again until the program had
       emptied the ring. */
    wakeAt = 0xFFFF;
    Lib(SysBase, kSignal, rxSignal, 0, 0, 0, 0, task);
  }
}

/* Builds the port by hand as exec expects an empty list: head points at tail, tail is 0 and
   tailPred points at head. A reply then signals `task` with the given bit. */
static void InitPort(struct MsgPort* port, uint32_t bit) {
  port->node.type = 4; /* NT_MSGPORT */
  port->flags = 0;     /* PA_SIGNAL */
  port->sigBit = (uint8_t)bit;
  port->sigTask = task;
  port->head = &port->tail;
  port->tail = 0;
  port->tailPred = &port->head;
}

static void* Alloc(uint32_t bytes, uint32_t kind) {
  return (void*)Lib(SysBase, kAllocMem, bytes, kind | kMemClear, 0, 0, 0, 0);
}

/* Waits until `need` bytes are in the ring, a byte comes after `ms` of
   nothing new, or Ctrl-C. 0 on a silence or Ctrl-C. */
static int WaitInput(uint32_t need, uint32_t ms) {
  const uint32_t before = Count();
  uint32_t got;
  int timing = 0;
  /* The ring cannot hold a large request such as a track of 11,264 bytes. Waking at 4,096 leaves
     half the ring for bytes that arrive while PlatRead empties it, and PlatRead then waits again
     for the rest. */
  if (need > kRingBytes / 2) need = kRingBytes / 2;
  /* Drops a signal left from an earlier wait, which would end this one at once. It has to come
     before wakeAt is set, or it could wipe out the new signal. */
  Lib(SysBase, kSetSignal, 0, rxSignal, 0, 0, 0, 0);
  wakeAt = (uint16_t)need;
  /* Looks again after arming: if the bytes came in just before, no further interrupt might follow
     to send the signal. */
  if (Count() >= need) {
    wakeAt = 0xFFFF;
    return 1;
  }
  if (ms != kForever && timerOpen) {
    timer->io.command = 9; /* TR_ADDREQUEST */
    /* 1,500 ms become 1 second and 500,000 microseconds. The time covers the whole wait and does
       not restart with a new byte. */
    timer->secs = ms / 1000;
    timer->micro = (ms % 1000) * 1000;
    Lib(SysBase, kSendIO, 0, 0, 0, 0, 0, timer);
    timing = 1;
  }
  for (;;) {
    const uint32_t signals = Lib(SysBase, kWait, rxSignal | timerSignal | kCtrlC, 0, 0, 0, 0, 0);
    if (signals & kCtrlC) quit = 1;
    if (quit || (signals & rxSignal)) break;
    /* The timer's signal alone proves nothing, since the disk port uses the same bit; the request
       itself tells whether the time is up. */
    if (timing && Lib(SysBase, kCheckIO, 0, 0, 0, 0, 0, timer)) break;
  }
  wakeAt = 0xFFFF;
  if (timing) {
    /* The request must be back before it is used again. AbortIO hurries one still running, and
       WaitIO takes it off the reply port in both cases. */
    if (!Lib(SysBase, kCheckIO, 0, 0, 0, 0, 0, timer)) Lib(SysBase, kAbortIO, 0, 0, 0, 0, 0, timer);
    Lib(SysBase, kWaitIO, 0, 0, 0, 0, 0, timer);
  }
  got = Count();
  /* Fewer bytes than `need` still count as success when the time runs out: PlatRead takes them and
     starts a new wait for the others. */
  return !quit && got > before;
}

uint32_t PlatRead(uint8_t* dst, uint32_t count, uint32_t firstMs, uint32_t gapMs) {
  uint32_t got = 0;
  while (got < count) {
    while (got < count && ringTail != ringHead) {
      dst[got++] = ring[ringTail];
      /* Moved after the byte is copied, so the interrupt cannot reuse the slot too early. */
      ringTail = (ringTail + 1) & kRingMask;
    }
    if (got == count) break;
    if (!WaitInput(count - got, got == 0 ? firstMs : gapMs)) break;
  }
  return got;
}

uint32_t PlatPending(void) { return Count(); }

void PlatWrite(const uint8_t* src, uint32_t count) {
  while (count--) {
    /* Sending polls the hardware, while receiving goes on in the interrupt. */
    while (!(Custom16(kSerdatr) & kTbe)) {
    }
    Custom16(kSerdat) = (uint16_t)(0x100 | *src++); /* 8 bits and a stop bit */
  }
}

int PlatSetBaud(uint32_t baud) {
  uint32_t period;
  if (baud < 110 || baud > 250000) return 0;
  /* Paula takes one colour clock more than the register says for a bit, hence the -1; adding half
     the rate rounds to the nearest. On PAL, 9,600 baud gives 3551695 / 9600 = 369, so 368.
     AmigaMain must have set colourClock before. */
  period = (colourClock + baud / 2) / baud - 1;
  /* The period has 15 bits; the top bit of the register selects nine-bit data. */
  if (period > 0x7FFF) return 0;
  /* The last byte leaves at the old rate. */
  while (!(Custom16(kSerdatr) & kTsre)) {
  }
  Custom16(kSerper) = (uint16_t)period;
  currentBaud = baud;
  return 1;
}

uint32_t PlatBaud(void) { return currentBaud; }
int PlatQuit(void) {
  /* SetSignal also clears the Ctrl-C it reports, so `quit` keeps the answer for later calls.
     WaitInput sets the same flag when Ctrl-C ends a wait. */
  if (Lib(SysBase, kSetSignal, 0, kCtrlC, 0, 0, 0, 0) & kCtrlC) quit = 1;
  return quit;
}
void PlatOutOfPlace(const char* what, const uint8_t* bytes, uint32_t count) {
  (void)what;
  (void)bytes;
  (void)count;
}

static uint32_t Length(const char* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

static void Say(const char* text) {
  const uint32_t out = Lib(DOSBase, kOutput, 0, 0, 0, 0, 0, 0);
  /* There is no output when the program was started without a shell window. */
  if (out) Lib(DOSBase, kWrite, 0, out, text, Length(text), 0, 0);
}

long PlatOpenRead(const char* path, uint32_t* size) {
  uint32_t lock = Lib(DOSBase, kLock, 0, path, kAccessRead, 0, 0, 0);
  uint32_t file;
  if (!lock) return 0;
  /* A dirEntryType above 0 is a directory, which has no bytes to send. */
  if (!Lib(DOSBase, kExamine, 0, lock, fib, 0, 0, 0) || fib->dirEntryType > 0) {
    Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
    return 0;
  }
  *size = (uint32_t)fib->size;
  Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
  file = Lib(DOSBase, kOpen, 0, path, kModeOldFile, 0, 0, 0);
  return (long)file;
}

int32_t PlatReadFile(long file, uint8_t* dst, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    /* Read gives 0 at the end of the file and -1 on an error; both end the loop, and the caller
       sees a short count. */
    const int32_t n = (int32_t)Lib(DOSBase, kRead, 0, file, dst + got, count - got, 0, 0);
    if (n <= 0) break;
    got += (uint32_t)n;
  }
  return (int32_t)got;
}

void PlatClose(long file) { Lib(DOSBase, kClose, 0, file, 0, 0, 0, 0); }

#define kTempName "MivoTransPc.part"
/* The path has at most 255 characters and the name adds 16 and a NUL, 272 in all. */
static char tempPath[kPathBytes + 20];

/* The temporary file stands in the target's own directory, so the rename
   stays on one volume. */
static void MakeTempPath(const char* path) {
  uint32_t cut = 0, i = 0, j;
  for (i = 0; path[i]; ++i) {
    /* `cut` ends up just past the last separator: "DH0:Work/a" gives 9 and so
       "DH0:Work/MivoTransPc.part". A path without one gives the bare name, in the current
       directory. */
    if (path[i] == ':' || path[i] == '/') cut = i + 1;
  }
  for (i = 0; i < cut; ++i) tempPath[i] = path[i];
  for (j = 0; kTempName[j]; ++j) tempPath[i++] = kTempName[j];
  tempPath[i] = 0;
}

/* Room on the volume for `size` bytes and the blocks that describe them. */
static int Fits(const char* path, uint32_t size) {
  uint32_t lock, freeBlocks, blockBytes, needed;
  char directory[kPathBytes];
  uint32_t cut = 0, i;
  for (i = 0; path[i]; ++i) {
    if (path[i] == ':' || path[i] == '/') cut = i + 1;
  }
  for (i = 0; i < cut; ++i) directory[i] = path[i];
  /* A slash at the end would name the parent directory, so it goes; the colon of "DH0:" has to
     stay. */
  if (cut > 0 && directory[cut - 1] == '/') --cut;
  directory[cut] = 0;
  lock = Lib(DOSBase, kLock, 0, directory, kAccessRead, 0, 0, 0);
  if (!lock) return cut == 0; /* no volume named: the current directory */
  if (!Lib(DOSBase, kInfo, 0, lock, info, 0, 0, 0)) {
    Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
    return 1; /* a handler that cannot tell: let the writes say it */
  }
  Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
  blockBytes = (uint32_t)info->bytesPerBlock;
  /* Without usable figures there is nothing to reckon with, so the writes decide. */
  if (blockBytes == 0 || info->numBlocks <= 0) return 1;
  if (info->diskState == 80) return 0; /* ID_WRITE_PROTECTED */
  freeBlocks = (uint32_t)(info->numBlocks - info->numBlocksUsed);
  /* Data blocks plus one list block every 72 of them, rounded up. */
  needed = size / (blockBytes > 24 ? blockBytes - 24 : blockBytes) + 2;
  /* The 24 bytes are the header that the old file system keeps in each data block; on the fast one
     the estimate comes out a little high. For 901,120 bytes in 512-byte blocks: 1846 + 2 = 1848,
     and 26 more make 1,874 blocks. */
  needed += needed / 72 + 1;
  /* RAM: reports itself full and grows as it is written. */
  if (info->numBlocksUsed == info->numBlocks) return 1;
  return needed <= freeBlocks;
}

long PlatCreateTemp(const char* path, uint32_t size) {
  uint32_t lock;
  /* An empty path would lock the current directory and names no file. */
  if (!path[0]) return 0;
  /* A target that does not exist yet gives no lock, and that is fine. An existing file is left
     alone until PlatCommitTemp. */
  lock = Lib(DOSBase, kLock, 0, path, kAccessRead, 0, 0, 0);
  if (lock) {
    const int directory = Lib(DOSBase, kExamine, 0, lock, fib, 0, 0, 0) && fib->dirEntryType > 0;
    Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
    if (directory) return 0;
  }
  if (!Fits(path, size)) return 0;
  MakeTempPath(path);
  return (long)Lib(DOSBase, kOpen, 0, tempPath, kModeNewFile, 0, 0, 0);
}

int PlatWriteFile(long file, const uint8_t* src, uint32_t count) {
  return (int32_t)Lib(DOSBase, kWrite, 0, file, src, count, 0, 0) == (int32_t)count;
}

int PlatCommitTemp(long file, const char* path) {
  Lib(DOSBase, kClose, 0, file, 0, 0, 0, 0);
  MakeTempPath(path);
  /* AmigaDOS does not rename onto an existing name, so the old file goes first. The result is not
     looked at: there may be no old file, and one that cannot be deleted makes the rename fail. */
  Lib(DOSBase, kDeleteFile, 0, path, 0, 0, 0, 0);
  if (Lib(DOSBase, kRename, 0, tempPath, path, 0, 0, 0)) return 1;
  Lib(DOSBase, kDeleteFile, 0, tempPath, 0, 0, 0, 0);
  return 0;
}

void PlatDiscardTemp(long file, const char* path) {
  Lib(DOSBase, kClose, 0, file, 0, 0, 0, 0);
  MakeTempPath(path);
  Lib(DOSBase, kDeleteFile, 0, tempPath, 0, 0, 0, 0);
}

static int DosVersion(void) { return *(uint16_t*)((uint8_t*)DOSBase + 20); }

/* A BCPL string at a BCPL pointer, made a C string. */
static void BName(uint32_t bstr, char* out, uint32_t size) {
  /* A BCPL pointer is the address divided by four, and the string starts with its length. A null
     pointer gives an empty name, and a long one is cut to fit `size`. */
  const uint8_t* at = (const uint8_t*)(bstr << 2);
  uint32_t length = at ? at[0] : 0, i;
  if (length >= size) length = size - 1;
  for (i = 0; i < length; ++i) out[i] = (char)at[1 + i];
  out[length] = 0;
}

/* Devices with a file system running, then the volumes' names. */
void PlatListVolumes(VolumeSink sink, void* context) {
  /* The names are copied here first and passed to the sink at the end, so that the system's list
     is not held while the sink does its work, which may take long or wait. */
  char names[24][32];
  uint32_t count = 0, i, pass;
  /* LockDosList and NextDosEntry exist from version 36 on. */
  if (DosVersion() >= 36) {
    for (pass = 0; pass < 2; ++pass) {
      const uint32_t flags = 1 | (pass == 0 ? 4 : 8); /* LDF_READ | LDF_DEVICES or LDF_VOLUMES */
      uint32_t entry = Lib(DOSBase, kLockDosList, 0, flags, 0, 0, 0, 0);
      /* LockDosList's result is not an entry itself but the place NextDosEntry starts from. */
      while ((entry = Lib(DOSBase, kNextDosEntry, 0, entry, flags, 0, 0, 0)) != 0 && count < 24) {
        const uint8_t* node = (const uint8_t*)entry;
        if (pass == 0 && *(const uint32_t*)(node + 8) == 0) continue; /* no handler running */
        /* The name is a BCPL string pointer at offset 40, in both branches. */
        BName(*(const uint32_t*)(node + 40), names[count], sizeof names[0]);
        ++count;
      }
      Lib(DOSBase, kUnLockDosList, 0, flags, 0, 0, 0, 0);
    }
  } else {
    /* Kickstart 1.x: the list hangs off the root node, walked under Forbid. */
    const uint8_t* root = *(uint8_t* const*)((const uint8_t*)DOSBase + 34);
    /* Links in this list are BCPL pointers, so they are shifted left by two before use. */
    const uint8_t* dosInfo = (const uint8_t*)(*(const uint32_t*)(root + 24) << 2);
    uint32_t next = *(const uint32_t*)(dosInfo + 4);
    /* Keeps other tasks from changing the list during the walk. Nothing before Permit may wait,
       since waiting would let them run. */
    Lib(SysBase, kForbid, 0, 0, 0, 0, 0, 0);
    for (pass = 0; pass < 2; ++pass) {
      /* Two walks from the head put the devices before the volumes. Type 0 is a device, taken if
         its handler runs, and type 2 a volume; assigned names have other types and are passed
         over. */
      for (next = *(const uint32_t*)(dosInfo + 4); next && count < 24;) {
        const uint8_t* node = (const uint8_t*)(next << 2);
        const uint32_t type = *(const uint32_t*)(node + 4);
        if ((pass == 0 && type == 0 && *(const uint32_t*)(node + 8)) || (pass == 1 && type == 2)) {
          BName(*(const uint32_t*)(node + 40), names[count], sizeof names[0]);
          ++count;
        }
        next = *(const uint32_t*)node;
      }
    }
    Lib(SysBase, kPermit, 0, 0, 0, 0, 0, 0);
  }
  for (i = 0; i < count; ++i) sink(context, names[i]);
}

int PlatListDirectory(const char* path, EntrySink sink, void* context) {
  uint32_t lock = Lib(DOSBase, kLock, 0, path, kAccessRead, 0, 0, 0);
  if (!lock) return 0;
  /* This Examine also prepares `fib` for ExNext, which goes on from the entry it finds there. */
  if (!Lib(DOSBase, kExamine, 0, lock, fib, 0, 0, 0) || fib->dirEntryType <= 0) {
    Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
    return 0;
  }
  /* ExNext gives 0 after the last entry and on an error alike. */
  while (Lib(DOSBase, kExNext, 0, lock, fib, 0, 0, 0)) {
    fib->fileName[107] = 0;
    sink(context, fib->fileName, fib->dirEntryType > 0);
  }
  Lib(DOSBase, kUnLock, 0, lock, 0, 0, 0, 0);
  return 1;
}

const uint8_t* PlatRom(void) { return (const uint8_t*)0xF80000; }

static int DiskCommand(uint16_t command, uint32_t length, void* data, uint32_t offset) {
  diskIo->io.command = command;
  diskIo->length = length;
  diskIo->data = data;
  diskIo->offset = offset;
  /* DoIO returns when the command is done, so one request serves for all disk commands. */
  Lib(SysBase, kDoIO, 0, 0, 0, 0, 0, diskIo);
  return diskIo->io.error == 0;
}

int PlatDiskOpen(int forWrite) {
  if (Lib(SysBase, kOpenDevice, 0, 0, 0, 0, "trackdisk.device", diskIo) != 0) return 0;
  /* Set before the checks, because PlatDiskClose does nothing without it and the device would stay
     open when they fail. */
  diskOpen = 1;
  /* TD_CHANGESTATE: actual 0 when a disk is in; TD_PROTSTATUS: 0 when writable. */
  if (!DiskCommand(14, 0, 0, 0) || diskIo->actual != 0 ||
      (forWrite && (!DiskCommand(15, 0, 0, 0) || diskIo->actual != 0))) {
    PlatDiskClose();
    return 0;
  }
  return 1;
}

int PlatDiskReadTrack(uint32_t track, uint8_t* dst) {
  /* The offset is in bytes: track 2 starts at 22,528. */
  return DiskCommand(2 /* CMD_READ */, kTrackBytes, dst, track * kTrackBytes);
}

int PlatDiskWriteTrack(uint32_t track, const uint8_t* src) {
  /* TD_FORMAT writes whole tracks, with no read of what was there. */
  return DiskCommand(11, kTrackBytes, (void*)src, track * kTrackBytes);
}

void PlatDiskClose(void) {
  if (!diskOpen) return;
  /* Writes out what the device still buffers before the motor stops; a length of 0 in the next
     command means off. */
  DiskCommand(4 /* CMD_UPDATE */, 0, 0, 0);
  DiskCommand(9 /* TD_MOTOR */, 0, 0, 0);
  Lib(SysBase, kCloseDevice, 0, 0, 0, 0, 0, diskIo);
  diskOpen = 0;
}

uint8_t* PlatTrackBuffer(void) { return trackBuffer; }

static const char kTitle[] = kCompanionName " ready on the serial port (Ctrl-C quits)\n";

/* The rate to start at, from the argument line ("MivoTransPc 31200"): for an
   Amiga whose PC was left at another rate by an earlier "SPAR". */
static uint32_t StartRate(const char* arguments, uint32_t length) {
  uint32_t rate = 0, i;
  for (i = 0; i < length && (arguments[i] == ' ' || arguments[i] == '\t'); ++i) {
  }
  /* The limit stops the number before it can overflow: at most seven digits are taken. No digits
     give 0, which makes AmigaMain start at 9,600. */
  for (; i < length && arguments[i] >= '0' && arguments[i] <= '9' && rate < 1000000; ++i) {
    rate = rate * 10 + (uint32_t)(arguments[i] - '0');
  }
  return rate;
}

uint32_t AmigaMain(const char* arguments, uint32_t length) {
  void* process;
  uint32_t startRate = StartRate(arguments, length);
  uint32_t rxBit, timerBit;
  uint32_t result = 20;
  const char* owner = 0;
  int ownsPort = 0, ownsBits = 0;
  /* exec keeps its base at address 4; Lib calls to exec need it. */
  SysBase = *(void**)4;
  DOSBase = (void*)Lib(SysBase, kOpenLibrary, 0, 0, 0, 0, 0, "dos.library");
  if (!DOSBase) return 20;
  task = (void*)Lib(SysBase, kFindTask, 0, 0, 0, 0, 0, 0);
  process = task;
  /* No "insert disk" requesters: a missing disk is an answer to the PC. */
  *(int32_t*)((uint8_t*)process + 184) = -1;
  colourClock = *((uint8_t*)SysBase + 530) == 60 ? 3579545 : 3546895;

  ring = (uint8_t*)Alloc(kRingBytes, kMemPublic);
  /* The drive's DMA reaches chip memory only. */
  trackBuffer = (uint8_t*)Alloc(kTrackBytes, kMemChip);
  fib = (struct FileInfoBlock*)Alloc(sizeof *fib, kMemPublic);
  info = (struct InfoData*)Alloc(sizeof *info, kMemPublic);
  timer = (struct TimeRequest*)Alloc(sizeof *timer, kMemPublic);
  /* trackdisk.device's request is longer than IoStd, with two longwords after the offset; FreeMem
     below must give the same 56 bytes. */
  diskIo = (struct IoStd*)Alloc(56, kMemPublic);
  rxBit = Lib(SysBase, kAllocSignal, -1, 0, 0, 0, 0, 0);
  timerBit = Lib(SysBase, kAllocSignal, -1, 0, 0, 0, 0, 0);
  /* Tested after all the attempts, since the code at `out` frees just what was obtained.
     AllocSignal gives -1 when no bit is left. */
  if (!ring || !trackBuffer || !fib || !info || !timer || !diskIo || (int32_t)rxBit < 0 ||
      (int32_t)timerBit < 0) {
    Say(kCompanionName ": not enough memory\n");
    goto out;
  }
  rxSignal = 1u << rxBit;
  timerSignal = 1u << timerBit;
  InitPort(&timerPort, timerBit);
  /* Shares the timer's bit; WaitInput checks the timer request itself, so a disk reply does not
     pass for a timeout. */
  InitPort(&diskPort, timerBit);
  timer->io.replyPort = &timerPort;
  timer->io.length = sizeof *timer;
  timer->io.node.type = 5;
  /* If the device does not open, the program still runs, but its waits have no time limit. */
  timerOpen = Lib(SysBase, kOpenDevice, 1 /* UNIT_VBLANK */, 0, 0, 0, "timer.device", timer) == 0;
  diskIo->io.replyPort = &diskPort;
  diskIo->io.length = 56;
  diskIo->io.node.type = 5;

  MiscBase = (void*)Lib(SysBase, kOpenResource, 0, 0, 0, 0, 0, "misc.resource");
  if (MiscBase) {
    owner = (const char*)Lib(MiscBase, kAllocMiscResource, 0 /* MR_SERIALPORT */, 0, 0, 0, 0,
                             kCompanionName);
    /* The resource answers 0 when the claim is granted, otherwise the present owner's name, which
       is shown below. */
    ownsPort = owner == 0;
    if (ownsPort) {
      owner = (const char*)Lib(MiscBase, kAllocMiscResource, 1 /* MR_SERIALBITS */, 0, 0, 0, 0,
                               kCompanionName);
      ownsBits = owner == 0;
    }
    if (owner) {
      Say(kCompanionName ": the serial port is in use by ");
      Say(owner);
      Say("\n");
      goto out;
    }
  }

  wakeAt = 0xFFFF;
  rbfInterrupt.node.type = 2; /* NT_INTERRUPT */
  rbfInterrupt.node.name = kCompanionName;
  rbfInterrupt.code = RbfHandler;
  /* A missing rate, or one the hardware cannot make, falls back to 9,600. */
  if (!startRate || !PlatSetBaud(startRate)) PlatSetBaud(9600);
  /* The interrupt is off and an old request cleared while the vector changes, so RbfHandler first
     runs when the ring and wakeAt are ready. */
  Custom16(kIntena) = kIntRbf;
  Custom16(kIntreq) = kIntRbf;
  oldRbfVector = (void*)Lib(SysBase, kSetIntVector, kIntbRbf, 0, 0, 0, 0, &rbfInterrupt);
  Custom16(kIntena) = kSetClr | kIntRbf;
  Say(kTitle);

  CompanionServe();

  /* Off before the old vector returns and before the ring is freed, since the handler writes to
     the ring. */
  Custom16(kIntena) = kIntRbf;
  Lib(SysBase, kSetIntVector, kIntbRbf, 0, 0, 0, 0, oldRbfVector);
  result = 0;
out:
  /* Undoes the steps above as far as they got. The device closes before its signal bit and request
     are freed. */
  if (ownsBits) Lib(MiscBase, kFreeMiscResource, 1, 0, 0, 0, 0, 0);
  if (ownsPort) Lib(MiscBase, kFreeMiscResource, 0, 0, 0, 0, 0, 0);
  if (timerOpen) Lib(SysBase, kCloseDevice, 0, 0, 0, 0, 0, timer);
  if ((int32_t)timerBit >= 0) Lib(SysBase, kFreeSignal, timerBit, 0, 0, 0, 0, 0);
  if ((int32_t)rxBit >= 0) Lib(SysBase, kFreeSignal, rxBit, 0, 0, 0, 0, 0);
  if (diskIo) Lib(SysBase, kFreeMem, 56, 0, 0, 0, 0, diskIo);
  if (timer) Lib(SysBase, kFreeMem, sizeof *timer, 0, 0, 0, 0, timer);
  if (info) Lib(SysBase, kFreeMem, sizeof *info, 0, 0, 0, 0, info);
  if (fib) Lib(SysBase, kFreeMem, sizeof *fib, 0, 0, 0, 0, fib);
  if (trackBuffer) Lib(SysBase, kFreeMem, kTrackBytes, 0, 0, 0, 0, trackBuffer);
  if (ring) Lib(SysBase, kFreeMem, kRingBytes, 0, 0, 0, 0, ring);
  Lib(SysBase, kCloseLibrary, 0, 0, 0, 0, 0, DOSBase);
  return result;
}
