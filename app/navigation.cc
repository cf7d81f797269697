#include "app/navigation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/app_texts.h"
#include "app/connection.h"
#include "app/jobs.h"
#include "app/navigation_texts.h"
#include "browser/browser_texts.h"
#include "browser/listings.h"
#include "browser/remote_path.h"
#include "link/block_engine.h"
#include "link/command_words.h"
#include "link/line_settle.h"
#include "names/amiga_names.h"

namespace mivo {
namespace {

void Refuse(Ui& ui, const char* text) {
  ui.ShowMessage(text, texts::kTooLongCaption, MessageIcon::kError);
}

// Copies the selected entry's Amiga name into entryText, or the row's text
// when it is no entry (empty when none is selected); `isEntry` says which.
// False, with a message, when it does not fit.
bool ReadSelectedEntry(ProgramState& state, Ui& ui, bool* isEntry = nullptr) {
  StatusList* list = state.context.statusList;
  const int row = list ? list->Selected() : -1;
  const std::optional<ListEntry> entry = row >= 0 ? list->Entry(row) : std::nullopt;
  const std::string text = entry ? entry->name : row >= 0 ? list->Text(row) : std::string();
  if (isEntry) *isEntry = entry.has_value();
  if (text.size() > kEntryTextMax) {
    Refuse(ui, texts::kEntryTooLong);
    return false;
  }
  state.entryText = text;
  return true;
}

void ProbeSettledThen(ProgramState& state, std::function<void(bool)> then);

// Reads away what waits on the line until it is quiet, within the listing's
// bounds: a listing pauses at most one wait time, and no longer than a listing
// may last can it still be the rest of one.
Settled SettleBeforeProbe(ProgramState& state) {
  SerialPort* port = state.portHandle.get();
  SettleLimits limits;
  limits.quietMs = std::max(state.settings.waitTimeMs, BlockGapMs(port));
  limits.byteLimit = kListingByteLimit;
  limits.timeLimitMs = kListingTimeLimitMs;
  limits.cancel = &state.context.cancelRequested;
  limits.stillSending = state.stillSendingNotice;
  return SettleLine(port, state.transferBuffer.data(), limits);
}

// The probe on the open port and the transfer buffer, the line settled first.
// A port that went away is opened again first, and once more when the probe
// finds it gone: the adapter may be back under the same name.
void DrainAndProbeThen(ProgramState& state, std::function<void(bool)> then) {
  ReopenGonePort(state);
  ProbeSettledThen(state, [&state, then](bool connected) {
    if (!connected && !state.portWorkStopped && state.portHandle && state.portHandle->LineGone() &&
        ReopenPort(state)) {
      ProbeSettledThen(state, then);
      return;
    }
    then(connected);
  });
}

void ProbeSettledThen(ProgramState& state, std::function<void(bool)> then) {
  struct Found {
    bool connected = false;
    Settled settled;
  };
  auto found = std::make_shared<Found>();
  StartPortWork(
      state,
      [&state, found] {
        SerialPort* port = state.portHandle.get();
        state.context.port = port;
        state.context.buffer = state.transferBuffer.data();
        found->settled = SettleBeforeProbe(state);
        if (found->settled.end != SettleEnd::kQuiet) return;
        found->connected = ProbeConnection(state.context);
        // The Amiga may have been between two bursts of an earlier listing
        // when the probe went out: what comes after the answer shows it, and
        // the probe goes again once the line is quiet.
        if (!found->connected && port && port->QueuedBytes() > 0) {
          const Settled more = SettleBeforeProbe(state);
          found->settled.bytes += more.bytes;
          found->settled.end = more.end;
          if (found->settled.end == SettleEnd::kQuiet) {
            found->connected = ProbeConnection(state.context);
          }
        }
      },
      [&state, found, then] {
        // Stopped: what the probe found says nothing of the link.
        if (state.portWorkStopped) {
          then(false);
          return;
        }
        const bool connected = found->connected;
        const Settled& settled = found->settled;
        state.stillSendingBytes = settled.bytes;
        state.linkAnswer = !state.portHandle                         ? LinkAnswer::kNoPort
                           : connected                               ? LinkAnswer::kAnswered
                           : state.portHandle->LineGone()            ? LinkAnswer::kLineGone
                           : settled.end == SettleEnd::kStillSending ? LinkAnswer::kStillSending
                                                                     : LinkAnswer::kSilent;
        then(connected);
      });
}

// Keeps the listing shown as the one to bring back after a transfer.
void RememberListing(ProgramState& state) {
  const StatusList* list = state.context.statusList;
  ListingMemory memory;
  memory.held = list != nullptr;
  memory.path = state.remotePath;
  memory.kind = state.listingKind;
  for (int row = 0; list && row < list->Count(); ++row) {
    memory.rows.push_back({list->Text(row), list->Entry(row)});
  }
  state.lastListing = std::move(memory);
}

// A listing follows a probe that was answered: only a line that went away
// changes what the status bar says. One that the user stopped says so below
// its entries; one that came whole is kept for ShowListingAgain.
void NoteLink(ProgramState& state, Outcome result) {
  if (result == Outcome::kLineGone || (state.portHandle && state.portHandle->LineGone())) {
    state.linkAnswer = LinkAnswer::kLineGone;
  }
}

Outcome NoteListing(ProgramState& state, ListingKind kind, Outcome result) {
  state.listingKind = kind;
  NoteLink(state, result);
  StatusList* list = state.context.statusList;
  if (state.portWorkStopped) {
    if (list) list->Insert(list->Count(), texts::kListingStoppedRow);
  } else if (result == Outcome::kComplete && kind != ListingKind::kShort) {
    RememberListing(state);
  }
  return result;
}

std::string EntryText(const ProgramState& state) { return state.entryText; }

// A listing that the Amiga refused says so in the list, which it left empty.
void ShowRefusal(ProgramState& state, Outcome result, fmt::format_string<std::string> row) {
  if (result == Outcome::kFailed) {
    // It answered the probe, then fell silent: the status bar must not say "connected".
    state.linkAnswer = LinkAnswer::kSilent;
    if (state.context.statusList) state.context.statusList->Insert(0, texts::kNotConnected);
    return;
  }
  if (result != Outcome::kRefused || !state.context.statusList) return;
  const std::string path = AmigaToUtf8(state.remotePath);
  state.context.statusList->Insert(0, fmt::vformat(row, fmt::make_format_args(path)));
}

// The probe of the browsing steps: the not-connected box when it fails;
// `then` runs only when the link answered.
void Probe(ProgramState& state, Ui& ui, std::function<void()> then) {
  ProbeOrExplainThen(state, ui, texts::kNotConnected, [then](bool connected) {
    if (connected) then();
  });
}

// Lists the path as the window shows it: the title names it while it is listed.
void ListShownPath(ProgramState& state, Ui& ui) {
  RefreshTitle(state, ui);
  ListCurrentPathThen(
      state, [&state](Outcome result) { ShowRefusal(state, result, texts::kListingRefusedRow); });
}

}  // namespace

void ProbeLinkThen(ProgramState& state, std::function<void(bool)> then) {
  DrainAndProbeThen(state, std::move(then));
}

bool ProbeLink(ProgramState& state) {
  const PortWorkAtOnce atOnce(state);
  bool connected = false;
  ProbeLinkThen(state, [&connected](bool answered) { connected = answered; });
  return connected;
}

ListingKind ShownListing(const ProgramState& state) { return state.listingKind; }

RowKind KindOfRow(const ProgramState& state, int row) {
  const StatusList* list = state.context.statusList;
  if (!list || row < 0 || ShownListing(state) == ListingKind::kNothing) return RowKind::kNothing;
  const std::optional<ListEntry> entry = list->Entry(row);
  if (!entry) return RowKind::kNothing;  // a row of text: a refusal, a job's row
  switch (entry->kind) {
    case EntryKind::kVolume:
      return RowKind::kVolume;
    case EntryKind::kFolder:
      return RowKind::kFolder;
    case EntryKind::kFile:
      return RowKind::kFile;
    case EntryKind::kName:
      return RowKind::kName;
  }
  return RowKind::kNothing;
}

std::string AmigaNameOfRow(const ProgramState& state, int row) {
  const StatusList* list = state.context.statusList;
  const std::optional<ListEntry> entry = list && row >= 0 ? list->Entry(row) : std::nullopt;
  return entry ? entry->name : std::string();
}

std::string LocalNameFor(const std::string& amigaName) {
  std::string name = AmigaToUtf8(amigaName);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::strchr("/\\:*?\"<>|", c)) c = '_';
  }
  // Neither "." nor ".." nor a name of dots alone is a file of its own.
  if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;
  return name;
}

std::string WhyNotReceivable(const ProgramState& state, int row) {
  if (row < 0) return texts::kNothingSelected;
  const std::string name = AmigaToUtf8(AmigaNameOfRow(state, row));
  switch (KindOfRow(state, row)) {
    case RowKind::kFile:
    case RowKind::kName:
      return {};
    case RowKind::kFolder:
      return fmt::format(texts::kFolderNotFile, name);
    case RowKind::kVolume:
      return fmt::format(texts::kVolumeNotFile, name);
    case RowKind::kNothing:
      break;
  }
  return texts::kNoListingShown;
}

void RefreshTitle(ProgramState& state, Ui& ui) {
  state.statusText = CutText(TitleText(AmigaToUtf8(state.remotePath)), kStatusTextMax);
  ui.SetTitle(state.statusText);
}

void ListCurrentPathThen(ProgramState& state, std::function<void(Outcome)> then) {
  PrepareContext(state);
  state.context.localName = state.remotePath.c_str();
  auto result = std::make_shared<Outcome>(Outcome::kNotRun);
  StartPortWork(
      state,
      [&state, result] {
        DrainInput(state.portHandle.get(), state.transferBuffer.data());
        *result = ListDirectory(state.context);
      },
      [&state, result, then] {
        NoteListing(state, ListingKind::kDirectory, *result);
        if (then) then(*result);
      });
}

Outcome ListCurrentPath(ProgramState& state) {
  const PortWorkAtOnce atOnce(state);
  Outcome listed = Outcome::kNotRun;
  ListCurrentPathThen(state, [&listed](Outcome result) { listed = result; });
  return listed;
}

void OpenSelectedEntry(ProgramState& state, Ui& ui) {
  // A status row (a refusal, a transfer's report) is no entry: it opens nothing.
  const StatusList* list = state.context.statusList;
  const int selected = list ? list->Selected() : -1;
  if (selected >= 0 && KindOfRow(state, selected) == RowKind::kNothing) return;
  Probe(state, ui, [&state, &ui] {
    if (ShownListing(state) == ListingKind::kNothing) return;
    if (!ReadSelectedEntry(state, ui)) return;
    const std::string entry = EntryText(state);
    std::string path = state.remotePath.empty() ? entry : JoinPath(state.remotePath, entry);
    if (path.size() > kRemotePathMax) {
      Refuse(ui, texts::kPathTooLongToOpen);
      return;
    }
    state.remotePath = std::move(path);
    if (entry.empty()) return;
    ListShownPath(state, ui);
  });
}

void ListShownDirectory(ProgramState& state, Ui& ui) {
  if (state.remotePath.empty()) return;
  ListShownPath(state, ui);
}

void GoToParent(ProgramState& state, Ui& ui) {
  Probe(state, ui, [&state, &ui] {
    if (state.remotePath.empty()) return;
    if (state.remotePath.back() == ':') {
      // Above a volume's root: the volume list, as Drive shows it.
      state.remotePath.clear();
      RefreshTitle(state, ui);
      ShowVolumes(state, ui);
      return;
    }
    if (!CutToParent(state.remotePath)) return;
    ListShownPath(state, ui);
  });
}

void UpdateListing(ProgramState& state, Ui& ui) {
  Probe(state, ui, [&state, &ui] {
    if (state.remotePath.empty()) {
      // Update brings back what the list showed before a transfer replaced
      // it: the volumes when no directory is open.
      RefreshTitle(state, ui);
      ShowVolumes(state, ui);
      return;
    }
    ListShownPath(state, ui);
  });
}

bool ShowListingAgain(ProgramState& state, Ui& ui) {
  StatusList* list = state.context.statusList;
  const ListingMemory& memory = state.lastListing;
  if (!list || !memory.held || memory.path != state.remotePath) {
    ui.ShowMessage(texts::kNoListingHeld, texts::kListingAgainCaption, MessageIcon::kInformation);
    return false;
  }
  list->Reset();
  for (size_t i = 0; i < memory.rows.size(); ++i) {
    const int row = static_cast<int>(i);
    if (memory.rows[i].entry) {
      list->InsertEntry(row, *memory.rows[i].entry);
    } else {
      list->Insert(row, memory.rows[i].text);
    }
  }
  state.listingKind = memory.kind;
  RefreshTitle(state, ui);
  return true;
}

namespace {

// The probe and one listing of the Drive button, "CMD DRIVE" and 40015:
// `then` gets whether the probe (or the way back from it) succeeded and, when
// it did, how the listing ended.
void ProbeAndList(ProgramState& state, Ui& ui, ListingKind kind,
                  std::function<void(bool, Outcome)> then) {
  // The listing, once the link has answered.
  auto list = [&state, kind, then] {
    PrepareContext(state);
    auto result = std::make_shared<Outcome>(Outcome::kNotRun);
    StartPortWork(
        state,
        [&state, result, kind] {
          *result = kind == ListingKind::kVolumes ? ListVolumes(state.context)
                                                  : ListDirectoryShort(state.context);
        },
        [&state, result, kind, then] {
          NoteListing(state, kind, *result);
          then(true, *result);
        });
  };
  PrepareContext(state);
  DrainAndProbeThen(state, [&state, &ui, list, then](bool connected) {
    if (state.portWorkStopped) {
      then(false, Outcome::kNotRun);
    } else if (connected) {
      list();
    } else {
      ExplainNotConnectedThen(state, ui, texts::kNotConnected, [list, then](bool goOn) {
        if (goOn) {
          list();
        } else {
          then(false, Outcome::kNotRun);
        }
      });
    }
  });
}

}  // namespace

void ListDrivesThen(ProgramState& state, Ui& ui, std::function<void(bool, Outcome)> then) {
  state.remotePath.clear();
  ProbeAndList(state, ui, ListingKind::kVolumes, std::move(then));
}

bool ListDrives(ProgramState& state, Ui& ui, Outcome* listed) {
  const PortWorkAtOnce atOnce(state);
  bool probed = false;
  ListDrivesThen(state, ui, [&probed, listed](bool answered, Outcome result) {
    probed = answered;
    if (answered && listed) *listed = result;
  });
  return probed;
}

void ShowVolumes(ProgramState& state, Ui& ui) {
  ListDrivesThen(state, ui, [&state](bool probed, Outcome result) {
    if (probed) ShowRefusal(state, result, texts::kVolumesRefusedRow);
  });
}

void ShowShortListing(ProgramState& state, Ui& ui) {
  ProbeAndList(state, ui, ListingKind::kShort, [&state](bool probed, Outcome result) {
    if (probed) ShowRefusal(state, result, texts::kListingRefusedRow);
  });
}

bool ListDirectoryShortHere(ProgramState& state, Ui& ui, Outcome* listed) {
  const PortWorkAtOnce atOnce(state);
  bool probed = false;
  ProbeAndList(state, ui, ListingKind::kShort, [&probed, listed](bool answered, Outcome result) {
    probed = answered;
    if (answered && listed) *listed = result;
  });
  return probed;
}

bool TakeEntryForReceive(ProgramState& state, Ui& ui) {
  bool isEntry = false;
  if (!ReadSelectedEntry(state, ui, &isEntry)) return false;
  std::string path = JoinPath(state.remotePath, EntryText(state));
  if (path.size() > kRemotePathMax) {
    Refuse(ui, texts::kPathTooLongToReceive);
    return false;
  }
  // An entry's name is the Amiga's own; a row of text loses its " [FILE]".
  if (!isEntry) CutAtLastSpace(path);
  state.remotePath = std::move(path);
  return true;
}

void CutBackAfterReceive(ProgramState& state) {
  if (!state.remotePath.empty()) CutToParent(state.remotePath);
}

void ReceiveSelectedEntry(ProgramState& state, Ui& ui, const StartReceiveJob& startJob) {
  const StatusList* list = state.context.statusList;
  const std::string why = WhyNotReceivable(state, list ? list->Selected() : -1);
  if (!why.empty()) {
    ui.ShowMessage(why, texts::kReceiveCaption, MessageIcon::kInformation);
    return;
  }
  Probe(state, ui, [&state, &ui, startJob] {
    // A refused entry leaves the path as it was, so there is nothing to cut back.
    if (!TakeEntryForReceive(state, ui)) return;
    const std::string name = EntryText(state);
    const std::optional<std::string> local =
        ui.ChooseSaveFile(FileKind::kAny, "", LocalNameFor(name));
    if (local && startJob) startJob(state, *local);
    CutBackAfterReceive(state);
  });
}

namespace {

bool HoldsName(const FolderFiles& files, const std::string& name) {
  return std::any_of(files.files.begin(), files.files.end(),
                     [&name](const std::string& file) { return SameAmigaName(file, name); });
}

}  // namespace

void AmigaFolderHoldsFileThen(ProgramState& state, const std::string& folder,
                              const std::string& name, FolderFiles& known,
                              std::function<void(bool)> then) {
  StatusList* shown = state.context.statusList;
  if (shown && ShownListing(state) == ListingKind::kDirectory && folder == state.remotePath) {
    bool found = false;
    for (int row = 0; row < shown->Count() && !found; ++row) {
      const std::optional<ListEntry> entry = shown->Entry(row);
      found = entry && entry->kind == EntryKind::kFile && SameAmigaName(entry->name, name);
    }
    then(found);
    return;
  }
  if (!known.folder.empty() && known.folder == folder) {
    then(HoldsName(known, name));
    return;
  }
  // What the worker fills stays with the work until its end has run.
  auto listed = std::make_shared<FolderFiles>(FolderFiles{folder, {}});
  auto parser = std::make_shared<DirectoryListParser>([listed](int, const ListEntry& entry) {
    if (entry.kind == EntryKind::kFile) listed->files.push_back(entry.name);
  });
  PrepareContext(state);
  state.context.localName = listed->folder.c_str();
  // The listing's own rows (a line gone, a listing that does not end) go
  // nowhere: the list keeps what it shows.
  state.context.statusList = nullptr;
  auto result = std::make_shared<Outcome>(Outcome::kNotRun);
  StartPortWork(
      state,
      [&state, parser, result] {
        DrainInput(state.portHandle.get(), state.transferBuffer.data());
        *result = ListDirectoryWith(state.context, *parser);
      },
      [&state, &known, shown, listed, parser, result, name, then = std::move(then)] {
        state.context.statusList = shown;
        state.context.localName = nullptr;
        NoteLink(state, *result);
        const bool found = HoldsName(*listed, name);
        // Only a listing read to its end stands for the folder in the next sends.
        known = *result == Outcome::kComplete ? std::move(*listed) : FolderFiles{};
        then(found);
      });
}

bool SetSendDestination(ProgramState& state, Ui& ui, const std::string& fileTitle) {
  std::string destination = MakeSendDestination(state.remotePath, fileTitle);
  if (destination.size() > kSendDestinationMax) {
    Refuse(ui, texts::kDestinationTooLong);
    return false;
  }
  state.sendDestination = std::move(destination);
  return true;
}

}  // namespace mivo
