#include "gui/qt/progress_dialog.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "gui/qt/gui_texts.h"

namespace mivo::gui {
namespace {

// The row that carries a job's "%d octets ... sur %d".
constexpr int kProgressRow = 1;
// Wide enough for the longest lines, so that the dialog does not jump in
// size while the figures change.
constexpr int kLineWidth = 280;

}  // namespace

ProgressDialog::ProgressDialog(QWidget* clientArea, QListWidget* rows)
    : QDialog(clientArea ? clientArea->window() : nullptr), clientArea_(clientArea), rows_(rows) {
  setObjectName("progressDialog");
  setWindowTitle(QString::fromUtf8(mivo::texts::kProgressCaption));
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* text = new QLabel(QString::fromUtf8(mivo::texts::kProgressText), this);
  text->setObjectName("progressText");
  text->setAlignment(Qt::AlignCenter);
  bar_ = new QProgressBar(this);
  bar_->setObjectName("progressBar");
  bar_->setRange(0, 100);
  bar_->setValue(0);
  detail_ = new QLabel(QString::fromUtf8(texts::kStarting), this);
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

  if (rows_) {
    QAbstractItemModel* model = rows_->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ProgressDialog::ShowProgressRow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ProgressDialog::ShowProgressRow);
    connect(model, &QAbstractItemModel::modelReset, this, &ProgressDialog::ShowProgressRow);
  }
}

void ProgressDialog::Run(WaitSession& session) {
  session_ = &session;
  ended_ = false;
  clock_.start();
  if (clientArea_) {
    const QPoint corner = clientArea_->mapToGlobal(QPoint(0, 0));
    move(corner + QPoint(mivo::texts::kProgressOffset, mivo::texts::kProgressOffset));
  }
  ShowProgressRow();
  if (session.Attach(*this)) ended_ = true;
  // A close that the job posts meanwhile is carried out inside exec().
  if (!ended_) exec();
  session.Detach(*this);
  session_ = nullptr;
}

void ProgressDialog::CloseProgress() {
  QMetaObject::invokeMethod(this, [this] { JobEnded(); }, Qt::QueuedConnection);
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

void ProgressDialog::ShowProgressRow() {
  if (!rows_) return;
  const QListWidgetItem* item = rows_->item(kProgressRow);
  if (!item) return;
  const ProgressReading reading =
      meter_.Read(item->text().toStdString(), static_cast<double>(clock_.elapsed()) / 1000.0);
  if (!reading.bytesKnown) {
    // A row without a total (the raw receive's "%d octets recu(s)"): the
    // bar only shows that something is going on; the row itself is behind.
    bar_->setRange(0, 0);
    detail_->clear();
    rate_->clear();
    return;
  }
  QString line;
  if (reading.totalKnown) {
    bar_->setRange(0, 100);
    bar_->setValue(reading.percent);
    line = QString::fromUtf8(texts::kBytesOfTotal).arg(reading.bytes).arg(reading.total);
  } else {
    bar_->setRange(0, 0);  // no total: the bar only shows that bytes are moving
    line = QString::fromUtf8(texts::kBytesOnly).arg(reading.bytes);
  }
  QString rate;
  if (reading.rateKnown) {
    rate = QString::fromStdString(mivo::RateText(reading.bytesPerSecond));
    if (reading.totalKnown) {
      rate += "   " + QString::fromUtf8(texts::kTimeLeft)
                          .arg(QString::fromStdString(mivo::DurationText(reading.secondsLeft)));
    }
  }
  rate_->setText(rate);
  detail_->setText(line);
}

}  // namespace mivo::gui
