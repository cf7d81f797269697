// The mivo command against the simulated Amiga and against a silent line,
// run as a user would run it.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/pty_pair.h"

namespace mivo {
namespace {

using testing::BackgroundProcess;
using testing::RunProcess;
using testing::TempDir;

// Neither a port nor a simulator is given here, so the answer comes from the demo mode alone. The
// output is compared as a whole, which means one extra row on standard output fails the test.
TEST(MivoProbe, DemoAnswers) {
  const auto run = RunProcess({MIVO_BINARY, "--demo", "probe"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "CONT received\n");
}

TEST(MivoProbe, AnswersThroughTheSimulatorOnItsDevice) {
  TempDir dir;
  const std::string pathFile = dir.File("device");
  // The device name is not known before the simulator runs, so it is handed over through a file in
  // the temporary folder. The wait below must come before the first probe, and an empty result
  // ends the test there.
  BackgroundProcess sim({MIVO_SIM_BINARY, "--path-file", pathFile});
  const std::string device = testing::WaitForFileLine(pathFile);
  ASSERT_FALSE(device.empty()) << "the simulator did not say where it listens";

  for (int run = 0; run < 2; ++run) {  // the device serves one program after another
    const auto probe = RunProcess({MIVO_BINARY, "--port", device, "probe"});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, "CONT received\n");
  }
  // Stop() has to give 0 as well, so a simulator that served both probes but ended badly still
  // fails the test.
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(MivoProbe, SilentLineIsNotConnectedWithinTheProbeTimeout) {
  testing::PtyPair line;  // nothing answers on the far end
  const auto probe = RunProcess({MIVO_BINARY, "--port", line.slavePath(), "probe"}, 15000);
  // The run is held between two bounds: it must end by itself before the 15000 ms limit, and the
  // last check wants at least 5.0 seconds. Giving up early and hanging both fail.
  EXPECT_FALSE(probe.timedOut);
  EXPECT_EQ(probe.exitCode, 3);
  EXPECT_EQ(probe.out, "Amiga is not connected\n");
  // The companion would have had 5,120 ms to answer.
  EXPECT_GE(probe.seconds, 5.0);
}

// Unlike the bare line above, a simulator does hold the device here, but --silent keeps it from
// answering. The user must see the same row and the same exit code 3 in both situations.
TEST(MivoProbe, SimulatedCompanionThatIsNotRunning) {
  TempDir dir;
  BackgroundProcess sim({MIVO_SIM_BINARY, "--silent", "--path-file", dir.File("device")});
  const std::string device = testing::WaitForFileLine(dir.File("device"));
  ASSERT_FALSE(device.empty());
  const auto probe = RunProcess({MIVO_BINARY, "--port", device, "probe"}, 15000);
  EXPECT_EQ(probe.exitCode, 3);
  EXPECT_EQ(probe.out, "Amiga is not connected\n");
}

// --find-rate looks for an Amiga that an earlier run moved to another rate,
// and names the --baud that reaches it; where nothing answers it says so.
TEST(MivoProbe, FindRateNamesTheRateThatAnswers) {
  // Each case gives the simulator's extra options, then the exit code and the complete output. The
  // first row is the failed probe at the usual rate. Exit 0 in the first two cases therefore means
  // that a rate was found, not that the first probe succeeded.
  const struct {
    std::vector<std::string> sim;
    int exitCode;
    std::string out;
  } cases[] = {
      {{"--baud", "19200"},
       0,
       "Amiga is not connected\nThe Amiga answers at 19200 baud: give --baud 19200 to the mivo "
       "commands that follow\n"},
      {{"--baud", "31200"},
       0,
       "Amiga is not connected\nThe Amiga answers at 31200 baud: give --baud 31200 to the mivo "
       "commands that follow\n"},
      {{"--silent"},
       3,
       "Amiga is not connected\nThe Amiga answered at none of 9600, 19200, 21600, 24000, "
       "26400, 28800 or 31200 baud\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sim.front());
    TempDir dir;
    std::vector<std::string> args = {MIVO_SIM_BINARY, "--path-file", dir.File("device")};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    BackgroundProcess sim(args);
    const std::string device = testing::WaitForFileLine(dir.File("device"));
    ASSERT_FALSE(device.empty());
    // The silent case has seven rates to get through before it may give up, so the wait is set to
    // 200 ms and the whole run gets a 60000 ms limit.
    const auto probe = RunProcess(
        {MIVO_BINARY, "--port", device, "--wait-ms", "200", "probe", "--find-rate"}, 60000);
    EXPECT_EQ(probe.exitCode, c.exitCode) << probe.err;
    EXPECT_EQ(probe.out, c.out);
  }
}

// A missing device gives the same exit code 3 as a silent Amiga, so the text on the error output
// is what tells the two apart.
TEST(MivoProbe, APortThatCannotBeOpenedSaysWhy) {
  const auto probe = RunProcess({MIVO_BINARY, "--port", "/dev/mivo-missing", "probe"});
  EXPECT_EQ(probe.exitCode, 3);
  EXPECT_NE(probe.err.find("/dev/mivo-missing: no such device"), std::string::npos) << probe.err;
}

TEST(MivoCommandLine, HelpListsTheCommandsAndBadUsageExitsTwo) {
  const auto help = RunProcess({MIVO_BINARY, "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("probe"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--port"), std::string::npos) << help.out;

  // The four command lines have no command, an unknown command, an option without its value and a
  // surplus argument. The first entry spells out its type because the element type of the braced
  // list is deduced from it, and the others are converted to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{MIVO_BINARY},
                                               {MIVO_BINARY, "frobnicate"},
                                               {MIVO_BINARY, "--port"},
                                               {MIVO_BINARY, "probe", "extra"}}) {
    const auto run = RunProcess(args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_NE(run.err.find("mivo --help"), std::string::npos) << run.err;
  }
}

// DH0 has no equals sign and so no folder. The simulator must refuse it at once with exit 2 and
// show the form it expects, instead of starting to serve.
TEST(MivoAmigaSim, RefusesAMalformedVolume) {
  const auto run = RunProcess({MIVO_SIM_BINARY, "--volume", "DH0"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("NAME=FOLDER"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace mivo
