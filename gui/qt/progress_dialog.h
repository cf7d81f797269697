// The modal progress dialog of a job: "Operation en cours...", "Cancel pour
// Annuler" and Cancel, and beneath the text a bar with the bytes, the share
// done, the rate and the time left, from the job's progress figures (the
// texts of app/progress_meter.h: "Verifying:" during a verify's second
// reading, how long the line has waited when it has gone quiet). Every job
// starts afresh: "Starting..." and a moving bar until its first figures.
#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "app/progress_meter.h"
#include "app/ui.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace mivo::gui {

class ListRows;

class ProgressDialog final : public QDialog, public ProgressView {
 public:
  // `clientArea`: the main window's client area, whose top left corner the
  // dialog is placed 60 pixels in from. `rows`: the status list whose
  // progress figures it shows while it runs (may be null).
  ProgressDialog(QWidget* clientArea, ListRows* rows);

  // Runs the wait of one job: attached to it, modal until the job ends or the
  // user cancels, detached again. A job that has ended before the dialog is
  // shown ends it at once, without showing it.
  void Run(WaitSession& session);

  // From any thread: ends the dialog through the GUI thread's event loop.
  void CloseProgress() override;

 protected:
  // Cancel, Escape and the close box.
  void reject() override;

 private:
  void JobEnded();
  void ShowStarting();
  void ShowFigures(const ProgressFigures& figures);
  void ShowReading(const ProgressReading& reading);

  QWidget* clientArea_;
  ListRows* rows_;
  QLabel* detail_;  // the bytes
  QLabel* rate_;    // the rate and the time left
  QProgressBar* bar_;
  QPushButton* cancel_;
  QTimer* readAgain_;  // between figures: shows when the line has gone quiet
  WaitSession* session_ = nullptr;
  bool ended_ = false;
  mivo::ProgressMeter meter_;
  QElapsedTimer clock_;
};

}  // namespace mivo::gui
