/*
 * Builds the program's dialogs from their models and hands the user's input back to them. Each
 * constructor lays out widgets filled from the model; accepting the dialog or pressing one of its
 * buttons reads the widgets and calls the model's functions. The OK button reaches the virtual
 * `accept`, so a view that overrides it can stay open by returning before `QDialog::accept`. Views
 * that keep a model hold only a reference, so the model must outlive them. Shared helpers build
 * the common parts and give the widgets their object names.
 */
#include "gui/qt/dialog_views.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_texts.h"

namespace mivo::gui {
namespace {

// Both overloads decode UTF-8, so texts from the models have to be in that encoding.
QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const char* text) { return QString::fromUtf8(text); }

// A dialog box of the program: caption, no help button, fixed size.
void SetUpDialog(QDialog* dialog, const QString& caption, const char* name) {
  dialog->setObjectName(name);
  dialog->setWindowTitle(caption);
  // CustomizeWindowHint switches off the default decorations, leaving just the title and the close
  // button asked for here. Changing the flags hides a window that is already shown, so this
  // belongs in the constructor, before the dialog is shown.
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
}

// OK (the default button) and Cancel, on the right.
QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* box = new QDialogButtonBox(dialog);
  QPushButton* ok = box->addButton(Q(texts::kOkButton), QDialogButtonBox::AcceptRole);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  // The first focus on OK, not on a list that would then mark a row.
  ok->setFocus();
  QPushButton* cancel = box->addButton(Q(texts::kCancelButton), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancelButton");
  // The call through `QDialog::accept` is virtual, so it lands in the override of the view, even
  // though the views declare theirs protected.
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

QComboBox* Choices(const std::vector<std::string>& rows, int selected, const char* name,
                   QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (const std::string& row : rows) box->addItem(Q(row));
  box->setCurrentIndex(selected);  // -1: no row
  return box;
}

// The ports, none selected and none marked as the current row (which looks
// like a choice); `visibleRows` rows high, whole rows only.
QListWidget* PortList(const std::vector<std::string>& rows, int visibleRows, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName("portList");
  for (const std::string& row : rows) list->addItem(Q(row));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setCurrentRow(-1);
  list->clearSelection();
  // Takes the first row's height for every row, so the rows must be added before this. With a row
  // hint of 17, a frame of 1 and five visible rows, the height is 17 * 5 + 2 * 1 = 87.
  list->setFixedHeight(list->sizeHintForRow(0) * visibleRows + 2 * list->frameWidth());
  return list;
}

QLineEdit* Field(const std::string& text, const char* name, QWidget* parent) {
  auto* field = new QLineEdit(Q(text), parent);
  field->setObjectName(name);
  return field;
}

// The selected row, not the current one: a list that only has the focus has
// a current row but nothing chosen.
int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> items = list->selectedItems();
  // Single selection leaves at most one item, so the first is the choice; -1 stands for none.
  return items.isEmpty() ? -1 : list->row(items.first());
}

}  // namespace

PropertiesView::PropertiesView(PropertiesDialogModel& model, QWidget* owner)
    : QDialog(owner), model_(model) {
  SetUpDialog(this, Q(texts::kPropertiesCaption), "propertiesDialog");
  // Created without a parent; adding it to the dialog's layout below gives it an owner.
  auto* form = new QFormLayout;
  auto* bufferLabel = new QLabel(Q(texts::kBufferLengthLabel), this);
  bufferLengths_ = Choices(model.bufferLengthRows, model.bufferLengthRow, "bufferLengths", this);
  form->addRow(bufferLabel, bufferLengths_);
  // The block length is fixed for every transfer: its list stays hidden.
  bufferLabel->hide();
  // `accept` does not read this list, so its row has no effect on what OK passes on.
  bufferLengths_->hide();
  baudRates_ = Choices(model.baudRateRows, model.baudRateRow, "baudRates", this);
  form->addRow(Q(texts::kBaudRateLabel), baudRates_);
  waitTime_ = Field(model.waitTimeText, "waitTime", this);
  form->addRow(Q(texts::kWaitTimeLabel), waitTime_);
  maxErrors_ = Field(model.maxErrorsText, "maxErrors", this);
  form->addRow(Q(texts::kMaxErrorLabel), maxErrors_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  auto* asks = new QLabel(Q(texts::kPropertiesAsksOnOk), this);
  asks->setObjectName("asksOnOk");
  layout->addWidget(asks);
  layout->addWidget(OkCancel(this));
  // Holds the dialog at its size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PropertiesView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as plain
  // Enter. Shift+Return still has a modifier left and goes on to QDialog.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PropertiesView::accept() {
  // OK and Return alike: a field out of its range keeps the dialog up.
  const PropertiesRefusal refusal =
      CheckPropertiesFields(waitTime_->text().toStdString(), maxErrors_->text().toStdString());
  // Both fields are checked before anything is passed on, so a refusal leaves the model untouched
  // by this OK.
  if (refusal.field != PropertiesField::kNone) {
    QLineEdit* field = refusal.field == PropertiesField::kWaitTime ? waitTime_ : maxErrors_;
    // The warning blocks until it is dismissed. Only then does the refused field get the focus,
    // with its text selected so that typing replaces it.
    QMessageBox::warning(this, Q(texts::kPropertiesRefusedCaption), Q(refusal.why));
    field->setFocus();
    field->selectAll();
    return;
  }
  // The negotiation runs on while the dialog closes: its rows tell how it went.
  PropertiesDialogOkThen(model_, baudRates_->currentIndex(), waitTime_->text().toStdString(),
                         maxErrors_->text().toStdString());
  // Must name the base class: a plain `accept()` would run this override again.
  QDialog::accept();
}

SerialPortView::SerialPortView(SerialPortDialogModel& model, QWidget* owner)
    : QDialog(owner), model_(model) {
  SetUpDialog(this, Q(model.caption), "serialPortDialog");
  // As many visible rows as there are ports, so the list needs no vertical scrolling.
  ports_ = PortList(model.portRows, static_cast<int>(model.portRows.size()), this);
  // OK takes the row shown selected: the port the program is on, to begin with.
  if (model.currentRow >= 0) ports_->setCurrentRow(model.currentRow);
  auto* buttons = OkCancel(this);
  buttons->setOrientation(Qt::Vertical);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(ports_);
  layout->addWidget(buttons, 0, Qt::AlignTop);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SerialPortView::accept() {
  // With no row selected the model gets -1, and the dialog closes all the same.
  SerialPortDialogOk(model_, SelectedRow(ports_));
  QDialog::accept();
}

FreeTestView::FreeTestView(FreeTestDialogModel& model, QWidget* owner)
    : QDialog(owner), model_(model) {
  SetUpDialog(this, Q(model.caption), "freeTestDialog");
  // Two rows high; further ports are reached by scrolling.
  auto* ports = PortList(model.portRows, 2, this);
  text_ = Field(model.textField, "textField", this);
  reply_ = Field(model.replyField, "replyField", this);
  reply_->setReadOnly(true);
  auto* sent = new QPushButton(Q(texts::kSentButton), this);
  sent->setObjectName("sentButton");
  // Buttons in a dialog are auto-default and would take over Return while they have the focus.
  // Switching that off keeps OK the default.
  sent->setAutoDefault(false);
  connect(sent, &QPushButton::clicked, this, &FreeTestView::Sent);
  auto* receive = new QPushButton(Q(texts::kReceiveTestButton), this);
  receive->setObjectName("receiveButton");
  receive->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(sent);
  buttons->addWidget(receive);
  buttons->addStretch();
  buttons->addWidget(OkCancel(this));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ports);
  layout->addWidget(text_);
  layout->addWidget(reply_);
  layout->addLayout(buttons);
  status_ = new QLabel(Q(model.statusLine), this);
  status_->setObjectName("freeTestStatus");
  status_->setWordWrap(true);
  layout->addWidget(status_);
  // This dialog sets no fixed-size constraint, so the user can widen it. The minimum leaves the
  // wrapped status line a reasonable width.
  setMinimumWidth(360);
}

// The typed text goes to the model first, then all three widgets are refilled from it. Whatever
// the call leaves in the model's text field therefore replaces what was typed.
void FreeTestView::Sent() {
  FreeTestSent(model_, text_->text().toStdString());
  text_->setText(Q(model_.textField));
  reply_->setText(Q(model_.replyField));
  status_->setText(Q(model_.statusLine));
}

// The model is read only here and not kept, so it need not outlive the constructor.
AboutView::AboutView(const AboutDialogModel& model, QWidget* owner) : QDialog(owner) {
  SetUpDialog(this, Q(model.caption), "aboutDialog");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(model.versionLine), this));
  layout->addSpacing(48);
  layout->addWidget(new QLabel(Q(model.warningLine), this));
  layout->addWidget(new QLabel(Q(model.betaLine), this));
  layout->addSpacing(16);
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(Q(texts::kOkButton), QDialogButtonBox::AcceptRole);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(box);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Both the model and `ui` are kept by reference and used by the button handlers and by `accept`,
// so they must live as long as the dialog.
AlignView::AlignView(AlignDialogModel& model, Ui& ui, QWidget* owner)
    : QDialog(owner), model_(model), ui_(ui) {
  SetUpDialog(this, Q(texts::kAlignDialogCaption), "alignDialog");
  // The choosers fill the fields; a path typed there counts as well.
  source_ = Field(model.sourcePath, "sourcePath", this);
  dest_ = Field(model.destPath, "destPath", this);
  auto* chooseSource = new QPushButton(Q(texts::kAlignBrowseButton), this);
  chooseSource->setObjectName("chooseSource");
  chooseSource->setAutoDefault(false);
  auto* chooseDest = new QPushButton(Q(texts::kAlignBrowseButton), this);
  chooseDest->setObjectName("chooseDest");
  chooseDest->setAutoDefault(false);
  connect(chooseSource, &QPushButton::clicked, this, [this] {
    // The field changes only when the chooser reports a choice; otherwise a path typed there
    // stays.
    if (ChooseAlignSource(model_, ui_)) source_->setText(Q(model_.sourcePath));
  });
  connect(chooseDest, &QPushButton::clicked, this, [this] {
    if (ChooseAlignDestination(model_, ui_)) dest_->setText(Q(model_.destPath));
  });
  // Kept as text and passed on unparsed; `accept` leaves judging it to the model's function.
  alignment_ = Field(AlignmentFieldText(model), "alignment", this);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Q(texts::kAlignSourceLabel), this), 0, 0);
  grid->addWidget(source_, 0, 1);
  grid->addWidget(chooseSource, 0, 2);
  grid->addWidget(new QLabel(Q(texts::kAlignDestLabel), this), 1, 0);
  grid->addWidget(dest_, 1, 1);
  grid->addWidget(chooseDest, 1, 2);
  // Column 1 holds the path fields; the minimum keeps a useful part of a long path in view.
  grid->setColumnMinimumWidth(1, 240);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(Q(texts::kAlignValueLabel), this));
  layout->addWidget(alignment_);
  layout->addWidget(OkCancel(this));
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Reads the paths from the fields, not from the model, so a chosen path that was edited afterwards
// counts as edited.
void AlignView::accept() {
  const AlignOkOutcome outcome =
      AlignDialogOk(model_, alignment_->text().toStdString(), source_->text().toStdString(),
                    dest_->text().toStdString());
  // Runs for success and failure alike, and before the dialog closes.
  ShowAlignOutcome(outcome, ui_);
  // A failure keeps the dialog up with what was chosen and typed.
  if (outcome.result == Outcome::kComplete) QDialog::accept();
}

}  // namespace mivo::gui
