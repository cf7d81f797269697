// The dialog procedures of mivo-win.exe, one per dialog resource. Each shows
// its model (dialogs/) and forwards the user's input to it; the data comes
// as DialogBoxParamW's parameter.
#pragma once

#include <windows.h>

#include <memory>

#include "app/progress_meter.h"
#include "app/ui.h"
#include "dialogs/align_dialog.h"
#include "gui/win32/list_box_rows.h"

namespace mivo::win32gui {

struct ProgressDialogData {
  WaitSession* session = nullptr;
  HINSTANCE instance = nullptr;
  // The job's figures come through the list; null: the dialog shows none.
  ListBoxRows* rows = nullptr;
  std::unique_ptr<ProgressView> view;  // made when the dialog is up
  bool attached = false;
  ProgressMeter meter;
  ULONGLONG shownAt = 0;  // GetTickCount64 when the dialog came up
  bool moved = false;     // some bytes have moved: the figures show
};

struct AlignDialogData {
  AlignDialogModel* model = nullptr;
  Ui* ui = nullptr;
};

// The progress dialog's own message: the job has ended, end the dialog.
inline constexpr UINT kProgressEndedMessage = WM_APP + 2;

INT_PTR CALLBACK ProgressDialog(HWND dialog, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK PropertiesDialog(HWND dialog, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK SerialPortDialog(HWND dialog, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK FreeTestDialog(HWND dialog, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK AboutDialog(HWND dialog, UINT message, WPARAM first, LPARAM second);
INT_PTR CALLBACK AlignDialog(HWND dialog, UINT message, WPARAM first, LPARAM second);

}  // namespace mivo::win32gui
