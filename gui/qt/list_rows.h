// The main list box as the link sees it. Every call that changes the rows
// may come from the worker: it changes the model kept here at once and hands
// the same change to the list box as a queued call, so the worker never
// waits for the GUI thread and the rows still reach the list in the order
// the job writes them. What anyone reads back (the count, a row's text, its
// entry) comes from the model, never from the widget. On the GUI thread a
// change reaches the list box at once.
#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/status_list.h"

class QListWidget;

namespace mivo::gui {

class ListRows final : public StatusList {
 public:
  explicit ListRows(QListWidget* list);

  void Reset() override;
  void Insert(int row, const std::string& text) override;
  void Delete(int row) override;
  int Count() const override;
  // The bytes as they were inserted, also when they are not UTF-8 (an Amiga
  // name in Latin-1 goes back to the Amiga unchanged).
  std::string Text(int row) const override;
  // An entry keeps its kind and Amiga name beside its row, shown from Latin-1.
  void InsertEntry(int row, const ListEntry& entry) override;
  std::optional<ListEntry> Entry(int row) const override;
  // The selection is the user's: read on the GUI thread only.
  int Selected() const override;
  std::vector<int> SelectedRows() const override;
  // The figures go to the sink on the GUI thread, in order with the rows.
  void Progress(const ProgressFigures& figures) override;

  // Who is shown the figures (the progress dialog while it runs); GUI thread only.
  using ProgressSink = std::function<void(const ProgressFigures&)>;
  void SetProgressSink(ProgressSink sink);

 private:
  struct Row {
    std::string bytes;
    std::optional<ListEntry> entry;
  };
  // Runs `change` on the list box: at once on the GUI thread, else queued.
  template <typename Change>
  void OnList(Change&& change);
  // Where a row inserted at `row` lands in a list of `count` rows.
  static int InsertAt(int row, int count);

  QListWidget* list_;
  mutable std::mutex mutex_;
  std::vector<Row> rows_;  // the model, under mutex_
  ProgressSink sink_;      // touched on the GUI thread only
};

// How a row's bytes are shown (app/display_text.h).
QString RowDisplayText(const std::string& bytes);

}  // namespace mivo::gui
