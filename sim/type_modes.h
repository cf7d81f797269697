// The Amiga shell's TYPE at the other end of the cable, in place of the
// companion: "TYPE SER: TO <FILENAME>" stores what arrives, "TYPE <FILENAME>
// TO SER:" sends a file raw. Neither answers anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/local_file.h"
#include "serial/clock.h"
#include "sim/peer_link.h"
#include "sim/sim_config.h"

namespace mivo::sim {

class TypeCommand {
 public:
  // Opens the host file as the command would: the one to send is read whole,
  // the one to store into is created anew. Null, with the reason in `error`,
  // when it cannot be.
  static std::unique_ptr<TypeCommand> Open(const SimConfig& config, std::string* error = nullptr);
  // What every simulated line serves: the command when `config` asks for a
  // TYPE mode (`type` null otherwise). False, with the reason in `error`, when
  // the command's file cannot be opened.
  static bool OpenIfAsked(const SimConfig& config, std::shared_ptr<TypeCommand>& type,
                          std::string* error);

  // Runs until the link stops. Sending, the bytes go out at the line's rate
  // (`baudRate` of the configuration) and paced.
  void Serve(PeerLink& link, Clock& clock);

 private:
  explicit TypeCommand(const SimConfig& config) : type_(config.type), lineRate_(config.baudRate) {}
  void StoreArrivals(PeerLink& link, Clock& clock);
  void SendFile(PeerLink& link, Clock& clock);

  TypeConfig type_;
  uint32_t lineRate_;
  std::unique_ptr<LocalFile> target_;  // TYPE SER: TO
  std::vector<uint8_t> source_;        // TYPE ... TO SER:
};

}  // namespace mivo::sim
