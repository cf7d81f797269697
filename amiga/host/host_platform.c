/* The companion's protocol on the PC, for the tests: the serial line is a TCP
   connection (one after another, as mivo connects for each command), the
   volumes are folders, DF0: an ADF file and the ROM a file. With --faults
   FILE every word or byte out of place is written there, so a test can
   insist on a PC that never sends one. */
#define _DEFAULT_SOURCE
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "../core/companion.h"
#include "../core/companion_platform.h"

#define kMostVolumes 8

/* Both are -1 while not open. WaitReadable fills `line` with the next connection; PlatRead closes
   it and sets it back to -1 when the PC hangs up. */
static int listener = -1;
static int line = -1;
static volatile sig_atomic_t quitting = 0;
static uint32_t baud = 9600;
static FILE* faults;
static struct {
  char name[32];
  char folder[4096];
} volumes[kMostVolumes];
static int volumeCount;
static const char* adfPath;
static uint8_t rom[kRomBytes];
static uint8_t track[kTrackBytes];
static FILE* disk;
static uint64_t freeLimit = UINT64_MAX; /* --free: the room the volumes report */
static uint32_t paceBaud;               /* --pace: bytes take as long as on a line at this rate */

static void Pace(uint32_t count) {
  if (paceBaud) {
    /* Ten bits a byte: a start bit, eight data bits and a stop bit. 1,024 bytes at 9,600 baud give
       1,066,666 microseconds, so 1 s and 66,666,000 ns. The product is past 32 bits there, hence
       the 64-bit cast. */
    const uint64_t micros = (uint64_t)count * 10 * 1000000 / paceBaud;
    struct timespec pause = {(time_t)(micros / 1000000), (long)(micros % 1000000) * 1000};
    nanosleep(&pause, NULL);
  }
}

static void OnTerm(int signal) {
  (void)signal;
  quitting = 1;
}

/* The monotonic clock keeps a deadline in place when the time of day is set. */
static uint64_t NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000 + (uint64_t)now.tv_nsec / 1000000;
}

/* Waits for the line to have a byte, taking the next connection when the last
   one has closed. */
static int WaitReadable(uint32_t ms) {
  /* The deadline is fixed once, so neither the slices below nor a newly accepted connection
     extends it. For kForever it is a time the clock does not reach. */
  const uint64_t until = ms == kForever ? UINT64_MAX : NowMs() + ms;
  for (;;) {
    struct pollfd p;
    uint64_t now = NowMs();
    int slice;
    if (quitting) return 0;
    if (now >= until) return 0;
    /* Sleeps at most 200 ms at a time, so a signal that lands between the test of `quitting` and
       poll() is still noticed soon. */
    slice = until - now > 200 ? 200 : (int)(until - now);
    if (line < 0) {
      p.fd = listener;
      p.events = POLLIN;
      if (poll(&p, 1, slice) > 0) {
        int one = 1;
        line = accept(listener, NULL, NULL);
        if (line >= 0) setsockopt(line, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      /* A new connection has not necessarily sent a byte yet: go round again and poll it. */
      continue;
    }
    p.fd = line;
    p.events = POLLIN;
    /* poll() also reports a closed connection here; the read() in PlatRead then gives 0 and drops
       it. */
    if (poll(&p, 1, slice) > 0) return 1;
  }
}

uint32_t PlatRead(uint8_t* dst, uint32_t count, uint32_t firstMs, uint32_t gapMs) {
  uint32_t got = 0;
  while (got < count) {
    ssize_t n;
    /* The gap is timed afresh after a read, which may bring many bytes at once. On a timeout the
       bytes already read are still handed over. */
    if (!WaitReadable(got == 0 ? firstMs : gapMs)) break;
    n = read(line, dst + got, count - got);
    if (n <= 0) {
      /* The PC closed its end: a cable pulled. The next command connects anew. */
      close(line);
      line = -1;
      break;
    }
    got += (uint32_t)n;
  }
  Pace(got);
  return got;
}

uint32_t PlatPending(void) {
  struct pollfd p;
  if (line < 0) return 0;
  p.fd = line;
  p.events = POLLIN;
  /* Gives 1 or 0, not the number of bytes: poll() tells just that there is something to read. */
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
}

void PlatWrite(const uint8_t* src, uint32_t count) {
  Pace(count);
  /* Without a connection the bytes are dropped. MSG_NOSIGNAL turns a write to a closed connection
     into an error result; otherwise SIGPIPE would end the program. `line` stays open on an error,
     for PlatRead to close. */
  while (count > 0 && line >= 0) {
    ssize_t n = send(line, src, count, MSG_NOSIGNAL);
    if (n <= 0) return;
    src += n;
    count -= (uint32_t)n;
  }
}

int PlatSetBaud(uint32_t rate) {
  if (rate < 110) return 0;
  /* The rate is just remembered for PlatBaud; the pace of the bytes comes from paceBaud. */
  baud = rate;
  return 1;
}

uint32_t PlatBaud(void) { return baud; }
int PlatQuit(void) { return quitting; }

void PlatOutOfPlace(const char* what, const uint8_t* bytes, uint32_t count) {
  uint32_t i;
  if (!faults) return;
  fprintf(faults, "%s:", what);
  for (i = 0; i < count; ++i) fprintf(faults, " %02x", bytes[i]);
  fprintf(faults, "\n");
  fflush(faults);
}

/* "DH0:Work/a" -> "<folder of DH0>/Work/a"; no way out of the folder. */
static int HostPath(const char* amiga, char* out, size_t size) {
  const char* colon = strchr(amiga, ':');
  const char* rest;
  int i;
  /* A leading or doubled slash climbs to the parent directory in AmigaDOS, and ".." does so here,
     so paths with them are refused. The test looks for the two dots anywhere, so a name such as
     "a..b" fails too. */
  if (!colon || strstr(amiga, "..") || strstr(amiga, "//")) return 0;
  rest = colon + 1;
  if (rest[0] == '/') return 0;
  for (i = 0; i < volumeCount; ++i) {
    /* The lengths must agree first, or "DH" would match a volume "DH0". Case does not count, as in
       AmigaDOS. */
    if (strlen(volumes[i].name) == (size_t)(colon - amiga) &&
        strncasecmp(volumes[i].name, amiga, (size_t)(colon - amiga)) == 0) {
      /* snprintf gives the length it wanted to write, so a path cut short counts as a failure. */
      return snprintf(out, size, "%s/%s", volumes[i].folder, rest) < (int)size;
    }
  }
  return 0;
}

long PlatOpenRead(const char* path, uint32_t* size) {
  char host[8192];
  struct stat facts;
  int fd;
  if (!HostPath(path, host, sizeof host)) return 0;
  fd = open(host, O_RDONLY);
  if (fd < 0) return 0;
  if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    close(fd);
    return 0;
  }
  *size = (uint32_t)facts.st_size;
  /* One more than the descriptor, because descriptor 0 is valid and a handle of 0 means failure.
     The other file functions subtract it again. */
  return fd + 1;
}

int32_t PlatReadFile(long file, uint8_t* dst, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    ssize_t n = read((int)file - 1, dst + got, count - got);
    if (n <= 0) break;
    got += (uint32_t)n;
  }
  return (int32_t)got;
}

void PlatClose(long file) { close((int)file - 1); }

static void TempName(const char* host, char* out, size_t size) {
  const char* slash = strrchr(host, '/');
  /* HostPath has put a slash after the folder, so `slash` is not NULL. The name is the same for
     all targets in one folder, so two transfers into it cannot run side by side. */
  snprintf(out, size, "%.*s/MivoTransPc.part", (int)(slash - host), host);
}

long PlatCreateTemp(const char* path, uint32_t size) {
  char host[8192], temp[8300];
  struct stat facts;
  int fd;
  if (!HostPath(path, host, sizeof host)) return 0;
  /* A folder cannot be replaced by a file. A target that exists as a file keeps its contents until
     PlatCommitTemp. */
  if (stat(host, &facts) == 0 && S_ISDIR(facts.st_mode)) return 0;
  TempName(host, temp, sizeof temp);
  if (size > freeLimit) return 0;
  fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return fd < 0 ? 0 : fd + 1;
}

int PlatWriteFile(long file, const uint8_t* src, uint32_t count) {
  while (count > 0) {
    ssize_t n = write((int)file - 1, src, count);
    if (n <= 0) return 0;
    src += n;
    count -= (uint32_t)n;
  }
  return 1;
}

int PlatCommitTemp(long file, const char* path) {
  char host[8192], temp[8300];
  close((int)file - 1);
  if (!HostPath(path, host, sizeof host)) return 0;
  TempName(host, temp, sizeof temp);
  /* rename() replaces an old file in one step, and both names lie in one folder, so no copy
     between file systems is needed. */
  if (rename(temp, host) != 0) {
    unlink(temp);
    return 0;
  }
  return 1;
}

void PlatDiscardTemp(long file, const char* path) {
  char host[8192], temp[8300];
  close((int)file - 1);
  if (!HostPath(path, host, sizeof host)) return;
  TempName(host, temp, sizeof temp);
  unlink(temp);
}

void PlatListVolumes(VolumeSink sink, void* context) {
  int i;
  for (i = 0; i < volumeCount; ++i) sink(context, volumes[i].name);
  if (adfPath) sink(context, "DF0");
}

int PlatListDirectory(const char* path, EntrySink sink, void* context) {
  char host[8192];
  DIR* folder;
  struct dirent* entry;
  /* The first volume stands in for the current directory. */
  if (!path[0]) path = volumeCount > 0 ? volumes[0].name : "";
  /* A bare volume name is accepted too: "DH0" is looked up as "DH0:". */
  if (!strchr(path, ':')) {
    char withColon[300];
    snprintf(withColon, sizeof withColon, "%s:", path);
    if (!HostPath(withColon, host, sizeof host)) return 0;
  } else if (!HostPath(path, host, sizeof host)) {
    return 0;
  }
  folder = opendir(host);
  if (!folder) return 0;
  while ((entry = readdir(folder)) != NULL) {
    char full[16384];
    struct stat facts;
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (strcmp(entry->d_name, "MivoTransPc.part") == 0) continue;
    snprintf(full, sizeof full, "%s/%s", host, entry->d_name);
    /* An entry that cannot be examined, such as a link to nothing, is left out of the listing. */
    if (stat(full, &facts) != 0) continue;
    sink(context, entry->d_name, S_ISDIR(facts.st_mode));
  }
  closedir(folder);
  return 1;
}

const uint8_t* PlatRom(void) { return rom; }

int PlatDiskOpen(int forWrite) {
  struct stat facts;
  /* The file is looked up at each open, so a test can take the disk out or put it in while the
     program runs. */
  if (!adfPath || stat(adfPath, &facts) != 0) return 0; /* no disk */
  if (forWrite && access(adfPath, W_OK) != 0) return 0; /* write-protected */
  /* "r+b" keeps the tracks that are not written; "wb" would empty the image first. */
  disk = fopen(adfPath, forWrite ? "r+b" : "rb");
  return disk != NULL;
}

int PlatDiskReadTrack(uint32_t number, uint8_t* dst) {
  /* Tracks lie one after another: track 79, the last of a 901,120-byte image, starts at byte
     889,856. */
  if (fseek(disk, (long)number * kTrackBytes, SEEK_SET) != 0) return 0;
  return fread(dst, 1, kTrackBytes, disk) == kTrackBytes;
}

int PlatDiskWriteTrack(uint32_t number, const uint8_t* src) {
  if (fseek(disk, (long)number * kTrackBytes, SEEK_SET) != 0) return 0;
  /* The flush makes a failed write show up in the result for this track and not later at fclose(). */
  return fwrite(src, 1, kTrackBytes, disk) == kTrackBytes && fflush(disk) == 0;
}

void PlatDiskClose(void) {
  if (disk) fclose(disk);
  /* With NULL here a second close does nothing. */
  disk = NULL;
}

uint8_t* PlatTrackBuffer(void) { return track; }

static int Usage(void) {
  fprintf(
      stderr,
      "usage: mivo-companion-host --listen HOST:PORT [--path-file FILE] [--volume NAME=DIR]...\n"
      "       [--rom FILE] [--adf FILE] [--faults FILE] [--free BYTES] [--pace BAUD]\n");
  return 2;
}

int main(int argc, char** argv) {
  const char* listen_ = NULL;
  const char* pathFile = NULL;
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  int i, one = 1;
  struct sigaction action;
  for (i = 1; i < argc; ++i) {
    const char* option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : NULL;
    /* Each option takes a value, so one at the end of the line without it is an error. */
    if (!value) return Usage();
    ++i;
    if (strcmp(option, "--listen") == 0) {
      listen_ = value;
    } else if (strcmp(option, "--path-file") == 0) {
      pathFile = value;
    } else if (strcmp(option, "--volume") == 0) {
      const char* equals = strchr(value, '=');
      /* A name may have 31 characters, which leaves room for the NUL in its 32 bytes. */
      if (!equals || volumeCount == kMostVolumes || equals - value >= 32) return Usage();
      snprintf(volumes[volumeCount].name, sizeof volumes[0].name, "%.*s", (int)(equals - value),
               value);
      snprintf(volumes[volumeCount].folder, sizeof volumes[0].folder, "%s", equals + 1);
      ++volumeCount;
    } else if (strcmp(option, "--rom") == 0) {
      FILE* file = fopen(value, "rb");
      if (!file || fread(rom, 1, kRomBytes, file) != kRomBytes) {
        fprintf(stderr, "mivo-companion-host: %s is no 512 KiB ROM\n", value);
        return 1;
      }
      fclose(file);
    } else if (strcmp(option, "--adf") == 0) {
      adfPath = value;
    } else if (strcmp(option, "--faults") == 0) {
      faults = fopen(value, "w");
    } else if (strcmp(option, "--pace") == 0) {
      paceBaud = (uint32_t)strtoul(value, NULL, 10);
    } else if (strcmp(option, "--free") == 0) {
      freeLimit = strtoull(value, NULL, 10);
    } else {
      return Usage();
    }
  }
  if (!listen_) return Usage();
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  {
    const char* colon = strrchr(listen_, ':');
    char host[64];
    if (!colon || colon - listen_ >= (long)sizeof host) return Usage();
    snprintf(host, sizeof host, "%.*s", (int)(colon - listen_), listen_);
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1) return Usage();
    address.sin_port = htons((uint16_t)atoi(colon + 1));
  }
  listener = socket(AF_INET, SOCK_STREAM, 0);
  /* Lets the program take the same port again right after an earlier run. */
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  /* getsockname() fills in the real port, which matters for port 0, where the system picks a free
     one. */
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 4) != 0 || getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    perror("mivo-companion-host: listen");
    return 1;
  }
  memset(&action, 0, sizeof action);
  action.sa_handler = OnTerm;
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);
  if (pathFile) {
    FILE* file = fopen(pathFile, "w");
    if (!file) return 1;
    /* Written after listen() has succeeded, so whoever reads the port from the file can connect at
       once. */
    fprintf(file, "tcp:127.0.0.1:%u\n", ntohs(address.sin_port));
    fclose(file);
  }
  CompanionServe();
  return 0;
}
