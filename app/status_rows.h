// A StatusList held in memory: the rows behind the command line's display and
// the tests' view of what an operation showed. Safe to change from a worker
// while another thread reads it.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/status_list.h"

namespace mivo {

class StatusRows final : public StatusList {
 public:
  // Called after every change, on the thread that made it, with the rows as they now stand.
  using Observer = std::function<void(const std::vector<std::string>& rows)>;

  void SetObserver(Observer observer);

  void Reset() override;
  void Insert(int row, const std::string& text) override;
  void InsertEntry(int row, const ListEntry& entry) override;
  std::optional<ListEntry> Entry(int row) const override;
  void Delete(int row) override;
  int Count() const override;
  std::string Text(int row) const override;
  int Selected() const override;
  std::vector<int> SelectedRows() const override;
  void Diagnostic(const std::string& text) override;
  void Progress(const ProgressFigures& figures) override;

  void Select(int row);
  // Several rows at once (rows that do not exist are left out); Selected()
  // then gives the first.
  void SelectRows(const std::vector<int>& rows);
  std::vector<std::string> Rows() const;
  std::vector<std::string> Diagnostics() const;
  // The last figures of the job, if it gave any since the last Reset.
  std::optional<ProgressFigures> LastProgress() const;

 private:
  void Changed();
  void Put(int row, const std::string& text, const std::optional<ListEntry>& entry);

  mutable std::mutex mutex_;
  std::vector<std::string> rows_;
  std::vector<std::optional<ListEntry>> entries_;  // beside rows_: the entry a row shows
  std::vector<int> selected_;
  Observer observer_;
  std::vector<std::string> diagnostics_;
  std::optional<ProgressFigures> progress_;
};

}  // namespace mivo
