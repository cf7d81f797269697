#include "app/navigation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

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

bool ProbeSettled(ProgramState& state);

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
bool DrainAndProbe(ProgramState& state) {
  ReopenGonePort(state);
  bool connected = ProbeSettled(state);
  if (!connected && state.portHandle && state.portHandle->LineGone() && ReopenPort(state)) {
    connected = ProbeSettled(state);
  }
  return connected;
}

bool ProbeSettled(ProgramState& state) {
  bool connected = false;
  Settled settled;
  RunPortWork(state, [&state, &connected, &settled] {
    SerialPort* port = state.portHandle.get();
    state.context.port = port;
    state.context.buffer = state.transferBuffer.data();
    settled = SettleBeforeProbe(state);
    if (settled.end != SettleEnd::kQuiet) return;
    connected = ProbeConnection(state.context);
    // The Amiga may have been between two bursts of an earlier listing when
    // the probe went out: what comes after the answer shows it, and the probe
    // goes again once the line is quiet.
    if (!connected && port && port->QueuedBytes() > 0) {
      const Settled more = SettleBeforeProbe(state);
      settled.bytes += more.bytes;
      settled.end = more.end;
      if (settled.end == SettleEnd::kQuiet) connected = ProbeConnection(state.context);
    }
  });
  state.stillSendingBytes = settled.bytes;
  state.linkAnswer = !state.portHandle                         ? LinkAnswer::kNoPort
                     : connected                               ? LinkAnswer::kAnswered
                     : state.portHandle->LineGone()            ? LinkAnswer::kLineGone
                     : settled.end == SettleEnd::kStillSending ? LinkAnswer::kStillSending
                                                               : LinkAnswer::kSilent;
  return connected;
}

// A listing follows a probe that was answered: only a line that went away
// changes what the status bar says.
Outcome NoteListing(ProgramState& state, Outcome result) {
  if (result == Outcome::kLineGone || (state.portHandle && state.portHandle->LineGone())) {
    state.linkAnswer = LinkAnswer::kLineGone;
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

// The probe of the browsing steps: the not-connected box when it fails.
bool Probe(ProgramState& state, Ui& ui) { return ProbeOrExplain(state, ui, texts::kNotConnected); }

// Lists the path as the window shows it: the title names it while it is listed.
void ListShownPath(ProgramState& state, Ui& ui) {
  RefreshTitle(state, ui);
  ShowRefusal(state, ListCurrentPath(state), texts::kListingRefusedRow);
}

}  // namespace

bool ProbeLink(ProgramState& state) { return DrainAndProbe(state); }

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

Outcome ListCurrentPath(ProgramState& state) {
  PrepareContext(state);
  state.context.localName = state.remotePath.c_str();
  Outcome result = Outcome::kNotRun;
  RunPortWork(state, [&state, &result] {
    DrainInput(state.portHandle.get(), state.transferBuffer.data());
    result = ListDirectory(state.context);
  });
  state.listingKind = ListingKind::kDirectory;
  return NoteListing(state, result);
}

void OpenSelectedEntry(ProgramState& state, Ui& ui) {
  // A status row (a refusal, a transfer's report) is no entry: it opens nothing.
  const StatusList* list = state.context.statusList;
  const int selected = list ? list->Selected() : -1;
  if (selected >= 0 && KindOfRow(state, selected) == RowKind::kNothing) return;
  if (!Probe(state, ui)) return;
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
}

void ListShownDirectory(ProgramState& state, Ui& ui) {
  if (state.remotePath.empty()) return;
  ListShownPath(state, ui);
}

void GoToParent(ProgramState& state, Ui& ui) {
  if (!Probe(state, ui)) return;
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
}

void UpdateListing(ProgramState& state, Ui& ui) {
  if (!Probe(state, ui)) return;
  if (state.remotePath.empty()) {
    // Update brings back what the list showed before a transfer replaced it:
    // the volumes when no directory is open.
    RefreshTitle(state, ui);
    ShowVolumes(state, ui);
    return;
  }
  ListShownPath(state, ui);
}

bool ListDrives(ProgramState& state, Ui& ui, Outcome* listed) {
  state.remotePath.clear();
  PrepareContext(state);
  if (!DrainAndProbe(state)) {
    if (!ExplainNotConnected(state, ui, texts::kNotConnected)) return false;
    PrepareContext(state);
  }
  Outcome result = Outcome::kNotRun;
  RunPortWork(state, [&state, &result] { result = ListVolumes(state.context); });
  NoteListing(state, result);
  if (listed) *listed = result;
  state.listingKind = ListingKind::kVolumes;
  return true;
}

void ShowVolumes(ProgramState& state, Ui& ui) {
  Outcome result = Outcome::kNotRun;
  if (ListDrives(state, ui, &result)) ShowRefusal(state, result, texts::kVolumesRefusedRow);
}

void ShowShortListing(ProgramState& state, Ui& ui) {
  Outcome result = Outcome::kNotRun;
  if (ListDirectoryShortHere(state, ui, &result)) {
    ShowRefusal(state, result, texts::kListingRefusedRow);
  }
}

bool ListDirectoryShortHere(ProgramState& state, Ui& ui, Outcome* listed) {
  PrepareContext(state);
  if (!DrainAndProbe(state)) {
    if (!ExplainNotConnected(state, ui, texts::kNotConnected)) return false;
    PrepareContext(state);
  }
  Outcome result = Outcome::kNotRun;
  RunPortWork(state, [&state, &result] { result = ListDirectoryShort(state.context); });
  NoteListing(state, result);
  if (listed) *listed = result;
  state.listingKind = ListingKind::kShort;
  return true;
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
  if (!Probe(state, ui)) return;
  // A refused entry leaves the path as it was, so there is nothing to cut back.
  if (!TakeEntryForReceive(state, ui)) return;
  const std::string name = EntryText(state);
  const std::optional<std::string> local =
      ui.ChooseSaveFile(FileKind::kAny, "", LocalNameFor(name));
  if (local && startJob) startJob(state, *local);
  CutBackAfterReceive(state);
}

bool AmigaFolderHoldsFile(ProgramState& state, const std::string& folder, const std::string& name,
                          FolderFiles& known) {
  StatusList* shown = state.context.statusList;
  if (shown && ShownListing(state) == ListingKind::kDirectory && folder == state.remotePath) {
    for (int row = 0; row < shown->Count(); ++row) {
      const std::optional<ListEntry> entry = shown->Entry(row);
      if (entry && entry->kind == EntryKind::kFile && SameAmigaName(entry->name, name)) {
        return true;
      }
    }
    return false;
  }
  const auto holds = [&name](const FolderFiles& files) {
    return std::any_of(files.files.begin(), files.files.end(),
                       [&name](const std::string& file) { return SameAmigaName(file, name); });
  };
  if (!known.folder.empty() && known.folder == folder) return holds(known);
  FolderFiles listed{folder, {}};
  DirectoryListParser parser([&listed](int, const ListEntry& entry) {
    if (entry.kind == EntryKind::kFile) listed.files.push_back(entry.name);
  });
  PrepareContext(state);
  state.context.localName = folder.c_str();
  // The listing's own rows (a line gone, a listing that does not end) go
  // nowhere: the list keeps what it shows.
  state.context.statusList = nullptr;
  Outcome result = Outcome::kNotRun;
  RunPortWork(state, [&state, &parser, &result] {
    DrainInput(state.portHandle.get(), state.transferBuffer.data());
    result = ListDirectoryWith(state.context, parser);
  });
  state.context.statusList = shown;
  state.context.localName = nullptr;
  NoteListing(state, result);
  const bool found = holds(listed);
  // Only a listing read to its end stands for the folder in the next sends.
  known = result == Outcome::kComplete ? std::move(listed) : FolderFiles{};
  return found;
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
