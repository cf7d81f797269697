// The main list box as the link sees it. Every call may come from the worker:
// it then waits until the GUI thread has carried it out, so rows arrive in the
// order the job writes them. From the GUI thread itself the call runs at once
// (a blocking queued call from there would wait for itself).
#pragma once

#include <QString>
#include <functional>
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
  int Selected() const override;
  std::vector<int> SelectedRows() const override;
  // The figures go to the sink on the GUI thread, in order with the rows.
  void Progress(const ProgressFigures& figures) override;

  // Who is shown the figures (the progress dialog while it runs); GUI thread only.
  using ProgressSink = std::function<void(const ProgressFigures&)>;
  void SetProgressSink(ProgressSink sink);

 private:
  template <typename Action>
  void OnListThread(Action&& action) const;

  QListWidget* list_;
  ProgressSink sink_;  // touched on the GUI thread only
};

// How a row's bytes are shown (app/display_text.h).
QString RowDisplayText(const std::string& bytes);

}  // namespace mivo::gui
