// "SPAR": the simulated Amiga takes a new block length and baud rate. It
// switches its own line at once, long before the PC's "OKOK" comes at the new
// rate, and answers that "OKOK" on the new line.
#include <string>

#include "link/link_texts.h"
#include "sim/companion.h"

namespace mivo::sim {
namespace {

// The PC sends its "OKOK" two of its waits after the parameters: time enough
// for a wait of up to 29 seconds.
constexpr uint32_t kConfirmWaitMs = 60000;

}  // namespace

void RegisterLineHandlers(Companion& companion) {
  companion.Register(words::kSpar, [](Companion& c, PeerLink& link) {
    uint8_t record[4] = {};
    if (!Companion::ReadExact(link, record, sizeof record, kPcSilenceMs)) return;
    const uint32_t blockLength = uint32_t{record[0]} << 8 | record[1];
    const uint32_t rate = uint32_t{record[2]} << 8 | record[3];
    // A line cannot run at 0 baud nor blocks be empty: such values change nothing.
    if (blockLength > 0) c.SetBlockLength(blockLength);
    if (rate > 0 && !c.config().faults.keepRate) c.SetLineRate(rate);
    Companion::Word answer{};
    if (!Companion::ReadWord(link, answer, kConfirmWaitMs)) return;
    const bool confirmed = std::string(answer.begin(), answer.end()) == words::kOkok;
    Companion::WriteWord(link, confirmed ? words::kOkok : words::kNono);
  });
}

}  // namespace mivo::sim
