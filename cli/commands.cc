/*
 * Holds what the commands share: the name checks made during the parse, the default stop text and
 * the list of commands. AmigaName passes the typed name on to ToAmigaPath, which converts it in
 * place, so a command's variable already holds Latin-1 when Run starts.
 */
#include <fmt/format.h>

#include "cli/cli_texts.h"
#include "cli/command.h"
#include "names/amiga_names.h"

namespace mivo::cli {

CLI::Validator LocalFileName() {
  return CLI::Validator(
      [](const std::string& name) -> std::string {
        // An empty result accepts the name; other text becomes the usage error.
        return name.empty() ? texts::kEmptyLocalName : "";
      },
      "");
}

CLI::Validator AmigaName() {
  return CLI::Validator(
      [](std::string& name) -> std::string {
        if (name.empty()) return texts::kEmptyAmigaName;
        return ToAmigaPath(name);
      },
      "");
}

std::string Command::StoppedText(Session&) const {
  return fmt::format(texts::kStoppedCommand, Name());
}

std::string ToAmigaPath(std::string& typed) {
  NameRefusal why;
  std::optional<std::string> latin1 = Utf8ToAmigaPath(typed, &why);
  // Returns before the assignment, so a refused name stays as it was typed.
  if (!latin1) return RefusalText(why);
  typed = std::move(*latin1);
  return "";
}

std::vector<std::unique_ptr<Command>> MakeCommands() {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakeProbeCommand());
  commands.push_back(MakeRomCommand());
  commands.push_back(MakeReadDiskCommand());
  commands.push_back(MakeWriteDiskCommand());
  commands.push_back(MakeGetCommand());
  commands.push_back(MakePutCommand());
  commands.push_back(MakeVolumesCommand());
  commands.push_back(MakeLsCommand());
  commands.push_back(MakeDirCommand());
  commands.push_back(MakeBaudCommand());
  commands.push_back(MakeRawSendCommand());
  commands.push_back(MakeRawReceiveCommand());
  commands.push_back(MakeAbortCommand());
  commands.push_back(MakeAlignCommand());
  commands.push_back(MakeCompanionCommand());
  commands.push_back(MakeInfoCommand());
  commands.push_back(MakePortsCommand());
#ifdef MIVO_HAVE_MOUNT
  // Declared on every platform but called only under this macro, so a build without it needs no
  // definition.
  commands.push_back(MakeMountCommand());
#endif
  return commands;
}

}  // namespace mivo::cli
