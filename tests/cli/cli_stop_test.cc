// Ctrl-C, SIGTERM, SIGHUP and a closed output pipe during every kind of
// command, against mivo-amiga-sim: the command ends the way a cancelled
// transfer ends, with exit 5 and a last line that says what was stopped.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"

namespace mivo {
namespace {

namespace fs = std::filesystem;
using testing::BackgroundProcess;
using testing::Pattern;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteFile;

// The size test has to come first. The sizes are unsigned, so with 5 characters of text and an end
// of 8 the subtraction would wrap to a huge position, and compare() would throw std::out_of_range.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One row of the table at the end of the suite. The name becomes part of the googletest name, so
// it must be unique and hold nothing but letters, digits and underscores.
struct StopCase {
  const char* name;
  std::vector<std::string> faults;   // of the simulated Amiga
  std::vector<std::string> command;  // of mivo
  int signal;
  double afterSeconds;   // the signal goes this long after the start
  const char* lastLine;  // of the error output
  const char* outHolds;  // a row the output shows, or ""
};

// The TEST_P below runs once for each StopCase, while the closed-pipe test uses the same fixture
// through TEST_F and has no parameter. The fixture's own code must therefore not call GetParam().
class MivoStop : public ::testing::TestWithParam<StopCase> {
 protected:
  MivoStop() {
    fs::create_directories(dir.File("dh0"));
    // 300000 bytes are 293 blocks of 1024, the last one partly filled. A transfer that has stalled
    // after two blocks, at 2048 bytes, is still far from its end when the signal arrives.
    WriteFile(dir.File("dh0/big"), Pattern(300000, 3));
    WriteFile(dir.File("send.bin"), Pattern(300000, 4));
  }
  // ASSERT_FALSE needs a function that returns void, so the results are left in sim and device.
  // Call this before Args(), which puts device on the command line.
  void StartSim(const std::vector<std::string>& faults) {
    std::vector<std::string> args = {MIVO_SIM_BINARY, "--path-file", dir.File("device"), "--volume",
                                     "DH0=" + dir.File("dh0")};
    args.insert(args.end(), faults.begin(), faults.end());
    sim = std::make_unique<BackgroundProcess>(args);
    device = testing::WaitForFileLine(dir.File("device"));
    ASSERT_FALSE(device.empty());
  }
  std::vector<std::string> Args(const std::vector<std::string>& command) {
    std::vector<std::string> args = {MIVO_BINARY, "--port", device};
    for (const std::string& word : command) {
      // The table is built before a temporary folder exists, so its paths carry an @ that is
      // resolved here: "@send.bin" becomes the path of send.bin in the folder, and "DH0:big" stays
      // as it is. "@dir" must be tested first, because the second test would match it too and give
      // a file called dir.
      args.push_back(word == "@dir"            ? dir.path()
                     : word.rfind("@", 0) == 0 ? dir.File(word.substr(1))
                                               : word);
    }
    return args;
  }

  TempDir dir;
  std::unique_ptr<BackgroundProcess> sim;
  std::string device;
};

TEST_P(MivoStop, EndsWithExit5AndSaysWhatWasStopped) {
  const StopCase& c = GetParam();
  StartSim(c.faults);
  const auto start = std::chrono::steady_clock::now();
  bool sent = false;
  // The callback is called repeatedly while the command runs. The sent flag limits it to one
  // signal, since a second one could change how the command ends.
  const ProcessResult run = RunProcess(Args(c.command), 60000, "", [&](pid_t pid) {
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - start;
    if (!sent && ran.count() >= c.afterSeconds) {
      kill(pid, c.signal);
      sent = true;
    }
  });
  // A command that ended before afterSeconds was never signalled, and its exit code and last line
  // would say nothing about stopping.
  ASSERT_TRUE(sent) << run.out << run.err;
  EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
  EXPECT_TRUE(EndsWith(run.err, std::string("mivo: ") + c.lastLine + "\n")) << run.err;
  EXPECT_NE(run.out.find(c.outHolds), std::string::npos) << run.out;
  // The Amiga is in step afterwards: the next command finds it at once.
  std::vector<std::string> probe = {"probe"};
  // In this case the rate change is finished in spite of the Ctrl-C, so both ends are now at 19200
  // baud and a probe at the usual rate would find nobody.
  if (std::string(c.name) == "BaudDuringTheNegotiation") probe = {"--baud", "19200", "probe"};
  // A simulator started with --silent does not answer a later probe either, so the check is left
  // out for those cases.
  if (std::find(c.faults.begin(), c.faults.end(), "--silent") == c.faults.end()) {
    const ProcessResult after = RunProcess(Args(probe), 30000);
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  }
}

// The stalled transfers stand at 2 x 1024 = 2048 bytes when the signal goes out at 1.0 second,
// which is the count the output must show. The baud case differs from the others: the negotiation
// runs to its end first, and the exit code is 5 all the same.
INSTANTIATE_TEST_SUITE_P(
    Commands, MivoStop,
    ::testing::Values(StopCase{"ProbeOfASilentAmiga",
                               {"--silent"},
                               {"probe"},
                               SIGTERM,
                               0.5,
                               "SIGTERM: the probe was stopped",
                               ""},
                      StopCase{"VolumesOfASilentAmiga",
                               {"--silent"},
                               {"volumes"},
                               SIGHUP,
                               0.5,
                               "the terminal went away: the listing was stopped",
                               ""},
                      StopCase{"GetFromAStalledAmiga",
                               {"--stall-after", "2"},
                               {"get", "DH0:big", "@got"},
                               SIGHUP,
                               1.0,
                               "the terminal went away: the transfer was cancelled",
                               "CANCEL: 2048 octets recu sur 300000"},
                      StopCase{"PutToAStalledAmiga",
                               {"--stall-after", "2", "--stall-ms", "1500"},
                               {"put", "@send.bin", "DH0:"},
                               SIGTERM,
                               1.0,
                               "SIGTERM: the transfer was cancelled",
                               "ABORT: 2048 octets envoyes sur 300000"},
                      StopCase{
                          "BaudDuringTheNegotiation",
                          {},
                          {"baud", "19200"},
                          SIGINT,
                          1.0,
                          "Ctrl-C: the rate change was finished first: both ends are at 19200 baud",
                          "New Parameters:"}),
    [](const ::testing::TestParamInfo<StopCase>& param) { return param.param.name; });

// `mivo get ... | head -c1`: nobody reads the rows any more, and the transfer
// is cancelled the protocol's way instead of going on, or dying unsaid.
TEST_F(MivoStop, AClosedOutputPipeCancelsTheTransfer) {
  StartSim({"--stall-after", "2", "--stall-ms", "3000"});
  std::string line;
  // Each word is put in single quotes so that bash passes it on unchanged, even if the temporary
  // path holds a space. This works as long as no word contains a single quote itself.
  for (const std::string& word : Args({"get", "DH0:big", "@got"})) line += "'" + word + "' ";
  // head leaves after one byte, and from then on writing to the pipe fails. PIPESTATUS[0] is the
  // exit code of mivo, where $? would be that of head, and it exists in bash but not in a plain
  // sh. It is echoed to the error output so that it follows mivo's own last line in run.err.
  const ProcessResult run = RunProcess(
      {"/bin/bash", "-c", line + "| head -c1 >/dev/null; echo \"exit ${PIPESTATUS[0]}\" >&2"},
      60000);
  EXPECT_TRUE(
      EndsWith(run.err, "mivo: the output was closed: the transfer was cancelled\nexit 5\n"))
      << run.err;
  // The cancelled transfer must not leave its incomplete bytes under the name the user asked for.
  EXPECT_FALSE(fs::exists(dir.File("got")));
  const ProcessResult after = RunProcess(Args({"probe"}), 30000);
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
}

}  // namespace
}  // namespace mivo
