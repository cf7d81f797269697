#include "sim/transfer_handlers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "link/block_engine.h"
#include "link/link_texts.h"
#include "media/rom_check.h"
#include "serial/serial_ops.h"
#include "sim/amiga_paths.h"
#include "sim/companion.h"
#include "sim/host_names.h"

namespace mivo::sim {
namespace {

// Once the first byte of a block has come, the rest follows at once; a gap this
// long means the block ended short.
constexpr uint32_t kBlockGapMs = 500;
constexpr size_t kLongestPath = 4096;
constexpr char kGarbled[] = "OK?K";

using Word = Companion::Word;

bool Is(const Word& word, const char* text) { return std::memcmp(word.data(), text, 4) == 0; }
bool Is(const std::vector<uint8_t>& bytes, const char* text) {
  return bytes.size() == 4 && std::memcmp(bytes.data(), text, 4) == 0;
}

void WriteBigEndian(PeerLink& link, uint32_t value) {
  uint8_t bytes[4];
  PutBigEndian32(value, bytes);
  link.Write(bytes, 4);
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Stored under another name first, so a reader never finds half a file.
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::path partial = path;
  partial += ".sim-partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, int64_t offset) {
  if (offset >= 0 && static_cast<uint64_t>(offset) < bytes.size()) bytes[offset] ^= 0xFF;
  return bytes;
}

// What the PC is sent, with the served-byte fault applied on its pass.
std::vector<uint8_t> Served(Companion& companion, std::vector<uint8_t> bytes) {
  const Faults& faults = companion.config().faults;
  const uint32_t pass = companion.NextServedPass();
  return pass == faults.changedPass ? Changed(std::move(bytes), faults.changeServedByte) : bytes;
}

std::vector<uint8_t> Sized(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// Takes in and drops what the PC sends until it gives the transfer up with
// "TITI" or "ABRT", or falls silent.
void SwallowUntilGivenUp(PeerLink& link) {
  std::vector<uint8_t> last;
  uint8_t byte = 0;
  while (link.Read(&byte, 1, kPcSilenceMs) == 1) {
    last.push_back(byte);
    if (last.size() > 4) last.erase(last.begin());
    if (Is(last, words::kTiti) || Is(last, words::kAbrt)) return;
  }
}

// Before a checksum is refused: bytes still coming belong to a block that a
// noise byte shifted, and would shift the block sent again as well.
void DropUntilQuiet(PeerLink& link) {
  constexpr uint32_t kQuietMs = 20;
  uint8_t scrap[256];
  while (link.Read(scrap, sizeof scrap, kQuietMs) > 0) {
  }
}

// The stall and hang-up faults after block `blockNo`: false when the transfer is over.
bool StallIfDue(Faults& faults, PeerLink& link, uint32_t blockNo) {
  if (faults.hangUpAfterBlocks != 0 && faults.hangUpAfterBlocks == blockNo) {
    link.HangUp();
    return false;
  }
  if (faults.stallAfterBlocks == 0 || faults.stallAfterBlocks != blockNo) return true;
  if (faults.stallOnce) faults.stallAfterBlocks = 0;
  if (faults.stallMs == 0) {
    SwallowUntilGivenUp(link);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(faults.stallMs);
  while (std::chrono::steady_clock::now() < until && !link.Stopping()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Plays the Amiga's block sender: every block at the full length (the last
// one padded with zeros), its checksum after the PC's "OKOK", the same block
// again after "NONO", and an end on "TITI". At least one block goes, also for
// an empty file.
void SendAsAmiga(Faults& faults, PeerLink& link, const std::vector<uint8_t>& data) {
  size_t offset = 0;
  uint32_t blockNo = 0;
  do {
    ++blockNo;
    std::vector<uint8_t> block(kSimBlockLength, 0);
    const size_t take = std::min<size_t>(kSimBlockLength, data.size() - offset);
    std::copy_n(data.begin() + static_cast<long>(offset), take, block.begin());
    const uint32_t sum = ByteSum(block.data(), block.size());
    for (uint32_t attempt = 1;; ++attempt) {
      if (!link.Write(block.data(), block.size())) return;
      Word answer{};
      if (!Companion::ReadWord(link, answer, kPcSilenceMs) || Is(answer, words::kTiti)) return;
      if (Is(answer, words::kNono)) continue;
      if (!Is(answer, words::kOkok)) return;
      const bool wrong = faults.badChecksumAlways == blockNo ||
                         (faults.badChecksumOnce == blockNo && attempt == 1);
      WriteBigEndian(link, wrong ? sum + 1 : sum);
      if (!Companion::ReadWord(link, answer, kPcSilenceMs) || Is(answer, words::kTiti)) return;
      if (Is(answer, words::kNono)) continue;
      if (!Is(answer, words::kOkok)) return;
      break;
    }
    offset += take;
    if (!StallIfDue(faults, link, blockNo)) return;
  } while (offset < data.size());
}

enum class BlockRead { kWhole, kShort, kAbort, kGone };

// One block of `n` bytes from the PC, or the "ABRT" it sends instead.
BlockRead ReadBlock(PeerLink& link, size_t n, std::vector<uint8_t>& block) {
  block.assign(n, 0);
  size_t got = link.Read(block.data(), n, kPcSilenceMs);
  if (got == 0) return BlockRead::kGone;
  while (got < n) {
    const size_t more = link.Read(block.data() + got, n - got, kBlockGapMs);
    if (more == 0) break;
    got += more;
  }
  if (got < n) {
    block.resize(got);
    // The PC's next command may follow its "ABRT" at once (its probe): as the
    // companion does, that is still the cancel, and the words go to the word loop.
    if (got >= 4 && std::memcmp(block.data(), words::kAbrt, 4) == 0) {
      link.PutBack(block.data() + 4, got - 4);
      return BlockRead::kAbort;
    }
    // A PC that lost the exchange (its adapter pulled and plugged back) starts
    // afresh: its probe alone where a block was due is answered, and the
    // receive ends.
    if (Is(block, words::kCon)) {
      Companion::WriteWord(link, words::kCont);
      return BlockRead::kAbort;
    }
    return BlockRead::kShort;
  }
  if (n < 4 && std::memcmp(block.data(), words::kAbrt, n) == 0) {
    // A block shorter than a word may be the start of "ABRT".
    uint8_t rest[4] = {};
    const size_t more = link.Read(rest, 4 - n, kBlockGapMs);
    if (more == 0) return BlockRead::kWhole;
    std::vector<uint8_t> word(block);
    word.insert(word.end(), rest, rest + more);
    return Is(word, words::kAbrt) ? BlockRead::kAbort : BlockRead::kShort;
  }
  return BlockRead::kWhole;
}

// Plays the Amiga's block receiver for `size` bytes: "OKOK" or "NONO" to each
// block and to each checksum, and an end on "ABRT". The whole is stored
// before the last "OKOK" goes out, so the PC never hears of a transfer that
// is not yet kept. False when the transfer did not complete.
bool ReceiveAsAmiga(Faults& faults, PeerLink& link, uint32_t size,
                    const std::function<void(const std::vector<uint8_t>&)>& store) {
  std::vector<uint8_t> out;
  uint32_t blockNo = 0;
  while (out.size() < size) {
    ++blockNo;
    const size_t n = std::min<size_t>(kSimBlockLength, size - out.size());
    for (uint32_t attempt = 1;; ++attempt) {
      std::vector<uint8_t> block;
      switch (ReadBlock(link, n, block)) {
        case BlockRead::kGone:
        case BlockRead::kAbort:
          return false;
        case BlockRead::kShort:
          Companion::WriteWord(link, words::kNono);
          continue;
        case BlockRead::kWhole:
          break;
      }
      if (faults.garbleAnswer == blockNo && attempt == 1) {
        Companion::WriteWord(link, kGarbled);
        SwallowUntilGivenUp(link);
        return false;
      }
      if (faults.nonoAfterData == blockNo && attempt == 1) {
        Companion::WriteWord(link, words::kNono);
        continue;
      }
      Companion::WriteWord(link, words::kOkok);
      Word sumBytes{};
      if (!Companion::ReadWord(link, sumBytes, kPcSilenceMs)) return false;
      const uint32_t sum = ByteSum(block.data(), block.size());
      const uint32_t claimed = BigEndian32(sumBytes.data());
      if (claimed != sum && Is(sumBytes, words::kAbrt)) return false;
      if (claimed != sum || (faults.nonoAfterChecksum == blockNo && attempt == 1)) {
        if (claimed != sum) DropUntilQuiet(link);
        Companion::WriteWord(link, words::kNono);
        continue;
      }
      out.insert(out.end(), block.begin(), block.end());
      if (out.size() == size) store(out);
      Companion::WriteWord(link, words::kOkok);
      break;
    }
    if (!StallIfDue(faults, link, blockNo)) return false;
  }
  return true;
}

// The Amiga path after "RFIL" or "SFIL": the host file behind it, or nothing
// after "NONO".
std::optional<std::filesystem::path> TakePath(Companion& companion, PeerLink& link, PathUse use) {
  std::string path;
  if (!Companion::ReadText(link, path, kLongestPath, kPcSilenceMs)) return std::nullopt;
  std::optional<std::filesystem::path> host;
  if (!companion.config().faults.refusePaths) {
    host = ResolveAmigaPath(companion.config().volumes, path, use);
  }
  Companion::WriteWord(link, host ? words::kOkok : words::kNono);
  return host;
}

void SendRom(Companion& companion, PeerLink& link) {
  SimConfig& config = companion.config();
  const auto rom = config.romImage.empty()
                       ? GeneratedRomImage()
                       : Sized(ReadWholeFile(ConfigPath(config.romImage)), kSimRomBytes);
  SendAsAmiga(config.faults, link, Served(companion, rom));
}

void SendDisk(Companion& companion, PeerLink& link) {
  SimConfig& config = companion.config();
  // No image is an unformatted floppy: all zeros.
  const auto adf = Sized(
      config.adfImage.empty() ? std::vector<uint8_t>{} : ReadWholeFile(ConfigPath(config.adfImage)),
      kSimAdfBytes);
  SendAsAmiga(config.faults, link, Served(companion, adf));
}

void ReceiveDisk(Companion& companion, PeerLink& link) {
  const std::string image = companion.config().adfImage;
  const int64_t changed = companion.config().faults.changeStoredByte;
  ReceiveAsAmiga(companion.config().faults, link, kSimAdfBytes,
                 [&image, changed](const std::vector<uint8_t>& adf) {
                   if (!image.empty()) WriteWholeFile(ConfigPath(image), Changed(adf, changed));
                 });
}

void SendAmigaFile(Companion& companion, PeerLink& link) {
  const auto host = TakePath(companion, link, PathUse::kRead);
  if (!host) return;
  const auto data = Served(companion, ReadWholeFile(*host));
  WriteBigEndian(link, static_cast<uint32_t>(data.size()));
  SendAsAmiga(companion.config().faults, link, data);
}

void ReceiveAmigaFile(Companion& companion, PeerLink& link) {
  const auto host = TakePath(companion, link, PathUse::kWrite);
  if (!host) return;
  uint8_t sizeBytes[4];
  if (!Companion::ReadExact(link, sizeBytes, 4, kPcSilenceMs)) return;
  const uint32_t size = BigEndian32(sizeBytes);
  const int64_t changed = companion.config().faults.changeStoredByte;
  auto store = [&host, changed](const std::vector<uint8_t>& data) {
    WriteWholeFile(*host, Changed(data, changed));
  };
  Companion::WriteWord(link, words::kOkok);
  if (size == 0) {
    // An empty file comes as one empty block: it has arrived at once, and its
    // checksum is 0.
    store({});
    Companion::WriteWord(link, words::kOkok);
    Word sumBytes{};
    if (!Companion::ReadWord(link, sumBytes, kPcSilenceMs)) return;
    Companion::WriteWord(link, BigEndian32(sumBytes.data()) == 0 ? words::kOkok : words::kNono);
    return;
  }
  ReceiveAsAmiga(companion.config().faults, link, size, store);
}

}  // namespace

std::vector<uint8_t> GeneratedRomImage() {
  std::vector<uint8_t> rom(kSimRomBytes);
  for (uint32_t i = 0; i < rom.size(); ++i) {
    rom[i] = static_cast<uint8_t>((i * 7) ^ (i >> 10) ^ (i >> 17));
  }
  // Laid out as a 512 KiB Kickstart, so that it passes a ROM check: the
  // jump that starts one, version 40.68 at offset 12, its checksum 24 bytes
  // before the end.
  media::PutLongwordAt(rom, 0, media::kRom512Start);
  media::PutLongwordAt(rom, 12, 40u << 16 | 68u);
  const char label[] = "mivo-amiga-sim generated ROM image";
  std::memcpy(rom.data() + 16, label, sizeof label);
  media::StoreRomChecksum(rom, rom.size() - 24);
  return rom;
}

void RegisterTransferHandlers(Companion& companion) {
  companion.Register(words::kRrom, SendRom);
  companion.Register(words::kRdis, SendDisk);
  companion.Register(words::kSdis, ReceiveDisk);
  companion.Register(words::kRfil, SendAmigaFile);
  companion.Register(words::kSfil, ReceiveAmigaFile);
}

}  // namespace mivo::sim
