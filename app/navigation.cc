#include "app/navigation.h"

#include <algorithm>
#include <cstring>

#include "app/app_texts.h"
#include "app/navigation_texts.h"
#include "browser/listings.h"
#include "browser/remote_path.h"
#include "link/command_words.h"

namespace mivo {
namespace {

void Refuse(Ui& ui, const char* text) {
  ui.ShowMessage(text, texts::kTooLongCaption, MessageIcon::kError);
}

// Copies the selected row of the list into entryText (empty when none is
// selected). False, with a message, when it does not fit.
bool ReadSelectedEntry(ProgramState& state, Ui& ui) {
  StatusList* list = state.context.statusList;
  const int row = list ? list->Selected() : -1;
  const std::string text = row >= 0 ? list->Text(row) : std::string();
  if (text.size() > kEntryTextMax) {
    Refuse(ui, texts::kEntryTooLong);
    return false;
  }
  std::fill(state.entryText.begin(), state.entryText.end(), '\0');
  std::memcpy(state.entryText.data(), text.data(), text.size());
  return true;
}

// The probe on the open port and the transfer buffer, the input queue
// emptied first when `drain`.
bool DrainAndProbe(ProgramState& state, bool drain) {
  bool connected = false;
  RunPortWork(state, [&state, &connected, drain] {
    if (drain) DrainInput(state.portHandle.get(), state.transferBuffer.data());
    state.context.port = state.portHandle.get();
    state.context.buffer = state.transferBuffer.data();
    connected = ProbeConnection(state.context);
  });
  return connected;
}

std::string EntryText(const ProgramState& state) { return std::string(state.entryText.data()); }

}  // namespace

void ReportNotConnected(Ui& ui) {
  ui.ShowMessage(texts::kNotConnected, texts::kConnectionErrorCaption, MessageIcon::kError);
}

bool ProbeLink(ProgramState& state) { return DrainAndProbe(state, false); }

void RefreshTitle(ProgramState& state, Ui& ui) {
  const std::string title = TitleText(state.remotePath);
  const size_t n = std::min(title.size(), state.statusText.size() - 1);
  std::memcpy(state.statusText.data(), title.data(), n);
  state.statusText[n] = '\0';
  ui.SetTitle(state.statusText.data());
}

int ListCurrentPath(ProgramState& state) {
  PrepareContext(state);
  state.context.localName = state.remotePath.c_str();
  int result = -1;
  RunPortWork(state, [&state, &result] {
    DrainInput(state.portHandle.get(), state.transferBuffer.data());
    result = ListDirectory(state.context);
  });
  return result;
}

void OpenSelectedEntry(ProgramState& state, Ui& ui) {
  if (!ProbeLink(state)) {
    ReportNotConnected(ui);
    return;
  }
  if (state.listingState != 1) return;
  if (!ReadSelectedEntry(state, ui)) return;
  const std::string entry = EntryText(state);
  std::string path = state.remotePath.empty() ? entry : JoinPath(state.remotePath, entry);
  if (path.size() > kRemotePathMax) {
    Refuse(ui, texts::kPathTooLongToOpen);
    return;
  }
  state.remotePath = std::move(path);
  if (entry.empty()) return;
  ListCurrentPath(state);
}

void GoToParent(ProgramState& state, Ui& ui) {
  if (!ProbeLink(state)) {
    ReportNotConnected(ui);
    return;
  }
  if (state.remotePath.empty()) return;
  if (!CutToParent(state.remotePath)) return;
  ListCurrentPath(state);
  state.listingState = 1;
}

void UpdateListing(ProgramState& state, Ui& ui) {
  if (!ProbeLink(state)) {
    ReportNotConnected(ui);
    return;
  }
  if (state.remotePath.empty()) return;
  ListCurrentPath(state);
  state.listingState = 1;
}

bool ListDrives(ProgramState& state, Ui& ui, int* listed) {
  state.remotePath.clear();
  PrepareContext(state);
  if (!DrainAndProbe(state, true)) {
    ReportNotConnected(ui);
    return false;
  }
  int result = -1;
  RunPortWork(state, [&state, &result] { result = ListVolumes(state.context); });
  if (listed) *listed = result;
  state.listingState = 1;
  return true;
}

bool ListDirectoryShortHere(ProgramState& state, Ui& ui, int* listed) {
  PrepareContext(state);
  if (!DrainAndProbe(state, true)) {
    ReportNotConnected(ui);
    return false;
  }
  int result = -1;
  RunPortWork(state, [&state, &result] { result = ListDirectoryShort(state.context); });
  if (listed) *listed = result;
  state.listingState = 1;
  return true;
}

bool TakeEntryForReceive(ProgramState& state, Ui& ui) {
  if (!ReadSelectedEntry(state, ui)) return false;
  std::string path = JoinPath(state.remotePath, EntryText(state));
  if (path.size() > kRemotePathMax) {
    Refuse(ui, texts::kPathTooLongToReceive);
    return false;
  }
  CutAtLastSpace(path);
  state.remotePath = std::move(path);
  return true;
}

void CutBackAfterReceive(ProgramState& state) {
  if (!state.remotePath.empty()) CutToParent(state.remotePath);
}

void ReceiveSelectedEntry(ProgramState& state, Ui& ui, const StartReceiveJob& startJob) {
  if (!ProbeLink(state)) {
    ReportNotConnected(ui);
    return;
  }
  // A refused entry leaves the path as it was, so there is nothing to cut back.
  if (!TakeEntryForReceive(state, ui)) return;
  const std::optional<std::string> local = ui.ChooseSaveFile(FileKind::kAny, "");
  if (local && startJob) startJob(state, *local);
  CutBackAfterReceive(state);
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
