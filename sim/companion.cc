#include "sim/companion.h"

#include <cstring>
#include <utility>

#include "link/link_texts.h"

namespace mivo::sim {
namespace {

// How long one look at the line waits before checking whether to stop.
constexpr uint32_t kIdleLookMs = 100;

bool Is(const uint8_t* bytes, const char* word) { return std::memcmp(bytes, word, 4) == 0; }

}  // namespace

bool IsKnownWord(const uint8_t* bytes) {
  for (const char* word : {words::kOkok, words::kNono, words::kTiti, words::kAbrt, words::kRrom,
                           words::kRdis, words::kRfil, words::kSfil, words::kSdis, words::kCon,
                           words::kDcmd, words::kDinf, words::kDdir, words::kSpar}) {
    if (Is(bytes, word)) return true;
  }
  return false;
}

Companion::Companion(SimConfig config) : config_(std::move(config)) {}

void Companion::Serve(PeerLink& link) {
  Word word{};
  while (NextWord(link, word)) {
    if (!config_.faults.silent) Dispatch(link, word);
  }
}

bool Companion::NextWord(PeerLink& link, Word& word) {
  size_t have = 0;
  while (!link.Stopping()) {
    uint8_t byte = 0;
    if (link.Read(&byte, 1, kIdleLookMs) == 0) continue;
    if (have < 4) {
      word[have++] = byte;
    } else {
      word = {word[1], word[2], word[3], byte};
    }
    if (have == 4 && IsKnownWord(word.data())) return true;
  }
  return false;
}

void Companion::Dispatch(PeerLink& link, const Word& word) {
  if (Is(word.data(), words::kCon)) {
    WriteWord(link, words::kCont);
  }
  // Words outside an exchange ("OKOK", "ABRT", "TITI" and the ones this
  // companion does not serve yet) are ignored.
}

void Companion::WriteWord(PeerLink& link, const char* word) {
  link.Write(reinterpret_cast<const uint8_t*>(word), 4);
}

}  // namespace mivo::sim
