// The simulated Amiga on a pseudo-terminal, in-process, with the PC's port
// already open on its device: the fixture of the pty tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serial/posix/posix_serial_port.h"
#include "sim/pty_amiga.h"

namespace mivo::testing {

struct SimOnPty {
  std::unique_ptr<sim::PtyAmiga> amiga;  // declared first, so the port closes before it stops
  std::unique_ptr<SerialPort> port;

  // Starts the simulator and opens its device; use with ASSERT_NO_FATAL_FAILURE.
  void Start(sim::SimConfig config) {
    std::string error;
    amiga = sim::PtyAmiga::Start(std::move(config), &error);
    ASSERT_TRUE(amiga) << error;
    OpenError openError;
    port = OpenPosixSerialPort(amiga->DevicePath(), &openError);
    ASSERT_TRUE(port) << openError.message;
  }
};

}  // namespace mivo::testing
