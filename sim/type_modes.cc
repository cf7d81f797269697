#include "sim/type_modes.h"

#include <algorithm>
#include <array>

#include "sim/line_model.h"

namespace mivo::sim {
namespace {

// How long one look at the line waits before checking the time and the stop.
constexpr uint32_t kLookMs = 20;

}  // namespace

bool TypeCommand::OpenIfAsked(const SimConfig& config, std::shared_ptr<TypeCommand>& type,
                              std::string* error) {
  type.reset();
  if (config.type.mode == TypeMode::kNone) return true;
  type = Open(config, error);
  return type != nullptr;
}

std::unique_ptr<TypeCommand> TypeCommand::Open(const SimConfig& config, std::string* error) {
  std::unique_ptr<TypeCommand> command(new TypeCommand(config));
  switch (config.type.mode) {
    case TypeMode::kToFile:
      command->target_ = LocalFile::CreateAnew(config.type.file, error);
      if (!command->target_) return nullptr;
      break;
    case TypeMode::kFromFile: {
      const std::unique_ptr<LocalFile> file = LocalFile::OpenForReading(config.type.file, error);
      if (!file) return nullptr;
      std::array<uint8_t, 65536> chunk{};
      for (;;) {
        const uint32_t n = file->Read(chunk.data(), static_cast<uint32_t>(chunk.size()));
        command->source_.insert(command->source_.end(), chunk.begin(), chunk.begin() + n);
        if (n < chunk.size()) break;
      }
      break;
    }
    case TypeMode::kNone:
      if (error) *error = "no TYPE command configured";
      return nullptr;
  }
  return command;
}

void TypeCommand::Serve(PeerLink& link, Clock& clock) {
  if (type_.mode == TypeMode::kToFile) {
    StoreArrivals(link, clock);
  } else {
    SendFile(link, clock);
  }
}

// Every byte goes into the file at once; the quiet time after the stream ends
// the command, and what comes later finds no one to take it.
void TypeCommand::StoreArrivals(PeerLink& link, Clock& clock) {
  std::array<uint8_t, 4096> buffer{};
  bool began = false;
  uint32_t lastByteAt = clock.NowMs();
  while (!link.Stopping()) {
    const size_t n = link.Read(buffer.data(), buffer.size(), kLookMs);
    const uint32_t now = clock.NowMs();
    if (n > 0) {
      if (target_) {
        target_->Write(buffer.data(), static_cast<uint32_t>(n));
        began = true;
        lastByteAt = now;
      }
    } else if (began && target_ && ElapsedMs(lastByteAt, now) >= type_.quietMs) {
      target_->Close();
      target_.reset();
    }
  }
}

void TypeCommand::SendFile(PeerLink& link, Clock& clock) {
  const uint32_t start = clock.NowMs();
  while (!link.Stopping()) {
    const uint32_t waited = ElapsedMs(start, clock.NowMs());
    if (waited >= type_.startDelayMs) break;
    clock.SleepMs(std::min(kLookMs, type_.startDelayMs - waited));
  }
  RateMatchedLink line(link, lineRate_);
  WritePaced(line, source_.data(), source_.size(), clock);
  // The command has ended; the shell ignores what the PC may send.
  std::array<uint8_t, 256> buffer{};
  while (!link.Stopping()) link.Read(buffer.data(), buffer.size(), 100);
}

}  // namespace mivo::sim
