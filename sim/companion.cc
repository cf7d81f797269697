/*
 * Finds command words in the bytes the PC sends and answers them as the simulated Amiga. The
 * constructor fills a table of handlers keyed by four-byte words; Serve then alternates between
 * NextWord, which searches the line, and the handler found. A handler does its own reads and
 * writes on the same link, so the search resumes only once it returns.
 */
#include "sim/companion.h"

#include <fstream>
#include <utility>

#include "link/link_texts.h"
#include "sim/line_model.h"

namespace mivo::sim {
namespace {

// How long one look at the line waits before checking whether to stop.
constexpr uint32_t kIdleLookMs = 100;

std::string Key(const uint8_t* bytes) { return std::string(bytes, bytes + 4); }

}  // namespace

Companion::Companion(SimConfig config) : config_(std::move(config)), lineRate_(config_.baudRate) {
  RegisterProbeHandlers(*this);
  RegisterTransferHandlers(*this);
  RegisterBrowseHandlers(*this);
  RegisterLineHandlers(*this);
}

void Companion::Register(const char* word, Handler handler) {
  // Exactly four characters are taken; registering a word again replaces its handler.
  handlers_[std::string(word, 4)] = std::move(handler);
}

void Companion::Serve(PeerLink& pty) {
  // Everything the companion sends goes out at its own line's rate.
  RateMatchedLink link(pty, lineRate_);
  Word word{};
  while (NextWord(link, word)) {
    if (config_.faults.silent) continue;
    if (!config_.logFile.empty()) {
      std::ofstream(config_.logFile, std::ios::app) << Key(word.data()) << "\n";
    }
    // The lookup succeeds because NextWord returns true only for a word in the table.
    handlers_.at(Key(word.data()))(*this, link);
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
      // Dropping the oldest byte regains step after junk: "XDINF" gives "XDIN", then "DINF".
      word = {word[1], word[2], word[3], byte};
    }
    // Words without a handler ("OKOK", "ABRT" or "TITI" outside an exchange)
    // slide out like junk.
    if (have == 4 && handlers_.count(Key(word.data()))) return true;
  }
  return false;
}

void Companion::WriteWord(PeerLink& link, const char* word) {
  link.Write(reinterpret_cast<const uint8_t*>(word), 4);
}

bool Companion::ReadExact(PeerLink& link, uint8_t* dst, size_t count, uint32_t timeoutMs) {
  size_t got = 0;
  while (got < count) {
    // The timeout starts anew for each piece, so the whole read may take longer; on failure dst
    // may be partly filled.
    const size_t n = link.Read(dst + got, count - got, timeoutMs);
    if (n == 0) return false;
    got += n;
  }
  return true;
}

bool Companion::ReadWord(PeerLink& link, Word& word, uint32_t timeoutMs) {
  return ReadExact(link, word.data(), 4, timeoutMs);
}

bool Companion::ReadText(PeerLink& link, std::string& text, size_t maxLength, uint32_t timeoutMs) {
  text.clear();
  for (;;) {
    uint8_t byte = 0;
    if (!ReadExact(link, &byte, 1, timeoutMs)) return false;
    if (byte == 0) return true;
    // A text of exactly maxLength bytes still passes if its zero byte comes next.
    if (text.size() == maxLength) return false;
    text.push_back(static_cast<char>(byte));
  }
}

void RegisterProbeHandlers(Companion& companion) {
  companion.Register(words::kCon,
                     [](Companion&, PeerLink& link) { Companion::WriteWord(link, words::kCont); });
}

}  // namespace mivo::sim
