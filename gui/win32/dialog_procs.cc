#include "gui/win32/dialog_procs.h"

#include <commctrl.h>
#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "dialogs/about_dialog.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/free_test_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/serial_port_dialog.h"
#include "files/win32/wide_text.h"
#include "gui/win32/resource_ids.h"
#include "gui/win32/win_texts.h"

namespace mivo::win32gui {
namespace {

using win32::Narrow;
using win32::Widen;

template <typename Data>
Data* DataOf(HWND dialog, UINT message, LPARAM second) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, second);
  return reinterpret_cast<Data*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void SetText(HWND dialog, int control, const std::string& text) {
  SetDlgItemTextW(dialog, control, Widen(text).c_str());
}

// The text of an edit field, at most `characters` of it (0: all).
std::string FieldText(HWND dialog, int control, size_t characters = 0) {
  wchar_t text[1024] = {};
  GetDlgItemTextW(dialog, control, text, 1024);
  std::wstring wide(text);
  if (characters > 0 && wide.size() > characters) wide.resize(characters);
  return Narrow(wide);
}

// The drop-down lists of the dialogs: the row shown is the row chosen.
void FillList(HWND dialog, int control, const std::vector<std::string>& rows, int selected) {
  HWND list = GetDlgItem(dialog, control);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& row : rows) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(row).c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int SelectedRow(HWND dialog, int control) {
  const LRESULT row = SendDlgItemMessageW(dialog, control, CB_GETCURSEL, 0, 0);
  return row == CB_ERR ? -1 : static_cast<int>(row);
}

// Ends the progress dialog from any thread: a posted message never blocks.
class DialogView final : public ProgressView {
 public:
  explicit DialogView(HWND dialog) : dialog_(dialog) {}
  void CloseProgress() override { PostMessageW(dialog_, kProgressEndedMessage, 0, 0); }

 private:
  HWND dialog_;
};

// The bar moves on its own while nothing says how far the job is.
void ShowMarquee(HWND bar, bool on) {
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  const LONG_PTR wanted =
      on ? (style | PBS_MARQUEE) : (style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
  if (wanted != style) SetWindowLongPtrW(bar, GWL_STYLE, wanted);
  SendMessageW(bar, PBM_SETMARQUEE, on ? TRUE : FALSE, 0);
}

// Between two figures the lines are read again this often, so that a line
// gone quiet shows as waiting.
constexpr UINT kReadAgainMs = 500;
constexpr UINT_PTR kReadAgainTimer = 1;

double SecondsShown(const ProgressDialogData& data) {
  return static_cast<double>(GetTickCount64() - data.shownAt) / 1000.0;
}

// The share done, the bytes ("Verifying:" during a verify's second reading),
// the rate and the time left, or how long the line has waited.
void ShowReading(HWND dialog, const ProgressReading& reading) {
  const ProgressLines lines = ProgressLinesOf(reading);
  HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
  ShowMarquee(bar, lines.barMoves);
  if (!lines.barMoves) {
    SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(reading.percent), 0);
  }
  SetText(dialog, IDC_PROGRESS_FIGURES, lines.figures);
  SetText(dialog, IDC_PROGRESS_RATE, lines.rate);
}

// "Starting..." and the moving bar until the first bytes have moved.
void ShowFigures(HWND dialog, ProgressDialogData& data, const ProgressFigures& figures) {
  if (!data.moved && figures.bytes == 0 && figures.phase == ProgressPhase::kTransfer) return;
  data.moved = true;
  ShowReading(dialog, data.meter.Read(figures, SecondsShown(data)));
}

}  // namespace

INT_PTR CALLBACK ProgressDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  auto* data = DataOf<ProgressDialogData>(dialog, message, second);
  switch (message) {
    case WM_INITDIALOG: {
      // The template puts it at the main window's client corner; it shows
      // 60 pixels in from there.
      RECT box;
      GetWindowRect(dialog, &box);
      MoveWindow(dialog, box.left + mivo::texts::kProgressOffset,
                 box.top + mivo::texts::kProgressOffset, box.right - box.left, box.bottom - box.top,
                 FALSE);
      // Every job starts afresh: nothing of the one before shows.
      data->shownAt = GetTickCount64();
      SetText(dialog, IDC_PROGRESS_FIGURES, mivo::texts::kProgressStarting);
      SetText(dialog, IDC_PROGRESS_RATE, "");
      ShowMarquee(GetDlgItem(dialog, IDC_PROGRESS_BAR), true);
      if (data->rows) {
        data->rows->SetProgressSink([dialog, data](const ProgressFigures& figures) {
          ShowFigures(dialog, *data, figures);
        });
      }
      // The main window takes its close box and the window manager's close
      // while the job runs (a close cancels the job and ends the program);
      // its commands stay refused until the dialog has gone.
      if (HWND owner = GetWindow(dialog, GW_OWNER)) EnableWindow(owner, TRUE);
      SetTimer(dialog, kReadAgainTimer, kReadAgainMs, nullptr);
      data->view = std::make_unique<DialogView>(dialog);
      data->attached = true;
      if (data->session->Attach(*data->view)) EndDialog(dialog, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(first) == IDCANCEL) {  // Cancel, Escape and the close box
        data->session->Cancel();
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    case kProgressEndedMessage:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_TIMER:
      if (first != kReadAgainTimer || !data || !data->moved) return FALSE;
      if (const std::optional<ProgressReading> reading = data->meter.ReadAgain(SecondsShown(*data)))
        ShowReading(dialog, *reading);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

// What a model dialog does with a command: nothing (left to the default
// handling), handled with the dialog staying up, or handled and closed.
enum class Reply { kIgnored, kHandled, kClose };

// The frame of the model dialogs: the data arrives with WM_INITDIALOG and
// fills the dialog; IDCANCEL (Cancel, Escape, the close box) closes it; every
// other command goes to the dialog's own handler.
template <typename Data, void (*Open)(HWND, Data&), Reply (*Command)(HWND, Data&, int)>
INT_PTR ModelDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  auto* data = DataOf<Data>(dialog, message, second);
  if (message == WM_INITDIALOG) {
    Open(dialog, *data);
    return TRUE;
  }
  if (message != WM_COMMAND || !data) return FALSE;
  const int id = LOWORD(first);
  const Reply reply = id == IDCANCEL ? Reply::kClose : Command(dialog, *data, id);
  if (reply == Reply::kClose) EndDialog(dialog, 0);
  return reply == Reply::kIgnored ? FALSE : TRUE;
}

void OpenProperties(HWND dialog, PropertiesDialogModel& model) {
  FillList(dialog, IDC_BUFFER_LENGTHS, model.bufferLengthRows, model.bufferLengthRow);
  FillList(dialog, IDC_BAUD_RATES, model.baudRateRows, model.baudRateRow);
  SetText(dialog, IDC_WAIT_TIME, model.waitTimeText);
  SetText(dialog, IDC_MAX_ERRORS, model.maxErrorsText);
}

Reply PropertiesCommand(HWND dialog, PropertiesDialogModel& model, int id) {
  if (id != IDOK) return Reply::kIgnored;  // Return comes here too, as IDOK
  const PropertiesRefusal refusal =
      CheckPropertiesFields(FieldText(dialog, IDC_WAIT_TIME, kPropertiesFieldCharacters),
                            FieldText(dialog, IDC_MAX_ERRORS, kPropertiesFieldCharacters));
  if (refusal.field != PropertiesField::kNone) {
    // The dialog stays up, with the field to mend selected.
    MessageBoxW(dialog, Widen(refusal.why).c_str(),
                Widen(mivo::texts::kPropertiesRefusedCaption).c_str(), MB_OK | MB_ICONWARNING);
    HWND field = GetDlgItem(
        dialog, refusal.field == PropertiesField::kWaitTime ? IDC_WAIT_TIME : IDC_MAX_ERRORS);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
    SendMessageW(field, EM_SETSEL, 0, -1);
    return Reply::kHandled;
  }
  // The negotiation runs with the dialog still up.
  PropertiesDialogOk(model, SelectedRow(dialog, IDC_BAUD_RATES),
                     FieldText(dialog, IDC_WAIT_TIME, kPropertiesFieldCharacters),
                     FieldText(dialog, IDC_MAX_ERRORS, kPropertiesFieldCharacters));
  return Reply::kClose;
}

void OpenSerialPort(HWND dialog, SerialPortDialogModel& model) {
  SetWindowTextW(dialog, Widen(model.caption).c_str());
  FillList(dialog, IDC_PORTS, model.portRows, model.currentRow);
}

Reply SerialPortCommand(HWND dialog, SerialPortDialogModel& model, int id) {
  if (id != IDOK) return Reply::kIgnored;
  SerialPortDialogOk(model, SelectedRow(dialog, IDC_PORTS));
  return Reply::kClose;
}

void ShowFreeTestFields(HWND dialog, const FreeTestDialogModel& model) {
  SetText(dialog, IDC_FREE_TEXT, model.textField);
  SetText(dialog, IDC_FREE_REPLY, model.replyField);
  SetText(dialog, IDC_FREE_STATUS, model.statusLine);
}

void OpenFreeTest(HWND dialog, FreeTestDialogModel& model) {
  SetWindowTextW(dialog, Widen(model.caption).c_str());
  FillList(dialog, IDC_PORTS, model.portRows, -1);
  ShowFreeTestFields(dialog, model);
}

Reply FreeTestCommand(HWND dialog, FreeTestDialogModel& model, int id) {
  switch (id) {
    case IDC_FREE_SENT:
      FreeTestSent(model, FieldText(dialog, IDC_FREE_TEXT));
      ShowFreeTestFields(dialog, model);
      return Reply::kHandled;
    case IDC_FREE_RECEIVE:
      return Reply::kHandled;  // the button is there and does nothing
    case IDOK:
      return Reply::kClose;
  }
  return Reply::kIgnored;
}

void OpenAbout(HWND, const AboutDialogModel&) {}

Reply AboutCommand(HWND, const AboutDialogModel&, int id) {
  return id == IDOK ? Reply::kClose : Reply::kIgnored;
}

void OpenAlign(HWND dialog, AlignDialogData& data) {
  SetText(dialog, IDC_ALIGN_ALIGNMENT, AlignmentFieldText(*data.model));
}

Reply AlignCommand(HWND dialog, AlignDialogData& data, int id) {
  switch (id) {
    case IDC_ALIGN_SOURCE_CHOOSE:
      if (ChooseAlignSource(*data.model, *data.ui)) {
        SetText(dialog, IDC_ALIGN_SOURCE, data.model->sourcePath);
      }
      return Reply::kHandled;
    case IDC_ALIGN_DEST_CHOOSE:
      if (ChooseAlignDestination(*data.model, *data.ui)) {
        SetText(dialog, IDC_ALIGN_DEST, data.model->destPath);
      }
      return Reply::kHandled;
    case IDOK: {
      // Typed paths count; a failure keeps the dialog up with what was chosen.
      const AlignOkOutcome outcome =
          AlignDialogOk(*data.model, FieldText(dialog, IDC_ALIGN_ALIGNMENT, kAlignFieldCharacters),
                        FieldText(dialog, IDC_ALIGN_SOURCE), FieldText(dialog, IDC_ALIGN_DEST));
      ShowAlignOutcome(outcome, *data.ui);
      return outcome.result == Outcome::kComplete ? Reply::kClose : Reply::kHandled;
    }
  }
  return Reply::kIgnored;
}

}  // namespace

INT_PTR CALLBACK PropertiesDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  return ModelDialog<PropertiesDialogModel, OpenProperties, PropertiesCommand>(dialog, message,
                                                                               first, second);
}

INT_PTR CALLBACK SerialPortDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  return ModelDialog<SerialPortDialogModel, OpenSerialPort, SerialPortCommand>(dialog, message,
                                                                               first, second);
}

INT_PTR CALLBACK FreeTestDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  return ModelDialog<FreeTestDialogModel, OpenFreeTest, FreeTestCommand>(dialog, message, first,
                                                                         second);
}

INT_PTR CALLBACK AboutDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  return ModelDialog<const AboutDialogModel, OpenAbout, AboutCommand>(dialog, message, first,
                                                                      second);
}

INT_PTR CALLBACK AlignDialog(HWND dialog, UINT message, WPARAM first, LPARAM second) {
  return ModelDialog<AlignDialogData, OpenAlign, AlignCommand>(dialog, message, first, second);
}

}  // namespace mivo::win32gui
