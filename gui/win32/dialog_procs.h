// The dialog procedures of mivo-win.exe, one per dialog resource. Each shows
// its model (dialogs/) and forwards the user's input to it; the data comes
// as DialogBoxParamW's parameter.
#pragma once

#include <windows.h>

#include <memory>

#include "app/ui.h"
#include "dialogs/align_dialog.h"

namespace mivo::win32gui {

struct ProgressDialogData {
  WaitSession* session = nullptr;
  HINSTANCE instance = nullptr;
  std::unique_ptr<ProgressView> view;  // made when the dialog is up
  bool attached = false;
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
