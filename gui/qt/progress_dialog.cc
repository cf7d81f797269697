#include "gui/qt/progress_dialog.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "gui/qt/busy_wait.h"
#include "gui/qt/list_rows.h"

namespace mivo::gui {
namespace {

// Wide enough for the longest lines, so that the dialog does not jump in
// size while the figures change.
constexpr int kLineWidth = 280;
// Between two figures the lines are read again this often, so that a line
// gone quiet shows as waiting.
constexpr int kReadAgainMs = 500;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ProgressDialog::ProgressDialog(QWidget* clientArea, ListRows* rows)
    : QDialog(clientArea ? clientArea->window() : nullptr), clientArea_(clientArea), rows_(rows) {
  setObjectName("progressDialog");
  setWindowTitle(QString::fromUtf8(mivo::texts::kProgressCaption));
  // Modal to the user but not to Qt: Qt keeps a close that the window
  // manager sends to a window under a modal dialog from ever reaching it, and
  // the main window's close box must cancel the job and end the program. Run
  // keeps every other input away from the main window instead.
  setWindowModality(Qt::NonModal);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* text = new QLabel(QString::fromUtf8(mivo::texts::kProgressText), this);
  text->setObjectName("progressText");
  text->setAlignment(Qt::AlignCenter);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progressBar");
  bar_->setRange(0, 100);
  bar_->setValue(0);
  detail_ = new QLabel(QString::fromUtf8(mivo::texts::kProgressStarting), this);
  detail_->setObjectName("progressDetail");
  detail_->setAlignment(Qt::AlignCenter);
  detail_->setMinimumWidth(kLineWidth);
  rate_ = new QLabel(this);
  rate_->setObjectName("progressRate");
  rate_->setAlignment(Qt::AlignCenter);
  rate_->setMinimumWidth(kLineWidth);
  cancel_ = new QPushButton(QString::fromUtf8(mivo::texts::kProgressCancel), this);
  cancel_->setObjectName("cancelButton");
  cancel_->setDefault(true);
  connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(bar_);
  layout->addWidget(detail_);
  layout->addWidget(rate_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  readAgain_ = new QTimer(this);
  readAgain_->setInterval(kReadAgainMs);
  connect(readAgain_, &QTimer::timeout, this, [this] {
    const std::optional<ProgressReading> reading =
        meter_.ReadAgain(static_cast<double>(clock_.elapsed()) / 1000.0);
    if (reading) ShowReading(*reading);
  });
}

void ProgressDialog::Run(WaitSession& session) {
  session_ = &session;
  ended_ = false;
  clock_.start();
  if (clientArea_) {
    const QPoint corner = clientArea_->mapToGlobal(QPoint(0, 0));
    move(corner + QPoint(mivo::texts::kProgressOffset, mivo::texts::kProgressOffset));
  }
  ShowStarting();
  meter_ = ProgressMeter{};
  if (rows_) rows_->SetProgressSink([this](const ProgressFigures& f) { ShowFigures(f); });
  readAgain_->start();
  if (session.Attach(*this)) ended_ = true;
  if (!ended_) {
    InputOnlyTo onlyHere(this);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    // A close that the job posts meanwhile is carried out inside the loop.
    if (!ended_) loop.exec();
  }
  readAgain_->stop();
  session.Detach(*this);
  if (rows_) rows_->SetProgressSink(nullptr);
  session_ = nullptr;
}

void ProgressDialog::CloseProgress() {
  QMetaObject::invokeMethod(
      this, [this] { JobEnded(); }, Qt::QueuedConnection);
}

void ProgressDialog::JobEnded() {
  if (ended_) return;
  ended_ = true;
  done(0);
}

void ProgressDialog::reject() {
  if (ended_) return;
  if (session_) session_->Cancel();
  ended_ = true;
  done(0);
}

void ProgressDialog::ShowStarting() {
  bar_->setRange(0, 0);  // moves until the first figures come
  detail_->setText(QString::fromUtf8(mivo::texts::kProgressStarting));
  rate_->clear();
}

void ProgressDialog::ShowFigures(const ProgressFigures& figures) {
  ShowReading(meter_.Read(figures, static_cast<double>(clock_.elapsed()) / 1000.0));
}

void ProgressDialog::ShowReading(const ProgressReading& reading) {
  const ProgressLines lines = ProgressLinesOf(reading);
  if (lines.barMoves) {
    bar_->setRange(0, 0);
  } else {
    bar_->setRange(0, 100);
    bar_->setValue(reading.percent);
  }
  rate_->setText(Q(lines.rate));
  detail_->setText(Q(lines.figures));
}

}  // namespace mivo::gui
