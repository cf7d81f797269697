// One view per dialog model: each shows what its model says when it opens,
// hands the user's input to the model's functions and closes. Nothing here
// decides anything about the link.
#pragma once

#include <QDialog>
#include <QKeyEvent>

#include "dialogs/about_dialog.h"
#include "dialogs/align_dialog.h"
#include "dialogs/free_test_dialog.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/serial_port_dialog.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace mivo::gui {

// "Properties": the baud rate, the wait time and the checksum error limit;
// the block-length list is there but hidden.
class PropertiesView final : public QDialog {
 public:
  PropertiesView(PropertiesDialogModel& model, QWidget* owner);

 protected:
  void accept() override;
  // Return and Enter are OK, from every control of the dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PropertiesDialogModel& model_;
  QComboBox* bufferLengths_;
  QComboBox* baudRates_;
  QLineEdit* waitTime_;
  QLineEdit* maxErrors_;
};

// "Change Port (Current:COM%d)": the five ports, none selected.
class SerialPortView final : public QDialog {
 public:
  SerialPortView(SerialPortDialogModel& model, QWidget* owner);

 protected:
  void accept() override;

 private:
  SerialPortDialogModel& model_;
  QListWidget* ports_;
};

// The free test: a line of text sent at 115,200 baud with SENT, and what
// was waiting on the line afterwards.
class FreeTestView final : public QDialog {
 public:
  FreeTestView(FreeTestDialogModel& model, QWidget* owner);

 private:
  void Sent();

  FreeTestDialogModel& model_;
  QLineEdit* text_;
  QLineEdit* reply_;
  QLabel* status_;  // what the last SENT did
};

// "A propos".
class AboutView final : public QDialog {
 public:
  AboutView(const AboutDialogModel& model, QWidget* owner);
};

// "Align Executable Amiga for serial sending".
class AlignView final : public QDialog {
 public:
  AlignView(AlignDialogModel& model, Ui& ui, QWidget* owner);

 protected:
  void accept() override;

 private:
  AlignDialogModel& model_;
  Ui& ui_;
  QLineEdit* source_;
  QLineEdit* dest_;
  QLineEdit* alignment_;
};

}  // namespace mivo::gui
