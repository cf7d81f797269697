// The status list over the main window's list box. Every call is a
// SendMessage to the list box: from the worker thread it waits until the
// user-interface thread has carried it out (in its message loop or a modal
// one), from the user-interface thread it runs at once. Each row keeps the
// bytes it was given (an Amiga name in Latin-1 goes back to the Amiga as it
// came) and shows them as app/display_text.h says.
//
// The list box lets several rows be selected (LBS_EXTENDEDSEL), for a
// receive of several files. It is subclassed, so that on the user-interface
// thread it keeps its horizontal extent as wide as its widest row (a long row
// can be scrolled to) and hands a job's figures to the progress dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/status_list.h"

namespace mivo::win32gui {

class ListBoxRows final : public StatusList {
 public:
  // What a row keeps beside the text it shows.
  struct KeptRow;

  ListBoxRows() = default;
  ~ListBoxRows() override;
  ListBoxRows(const ListBoxRows&) = delete;
  ListBoxRows& operator=(const ListBoxRows&) = delete;

  // Takes over `listBox` (made with WS_HSCROLL and LBS_EXTENDEDSEL).
  void Attach(HWND listBox);
  HWND listBox() const { return listBox_; }

  void Reset() override;
  void Insert(int row, const std::string& text) override;
  void Delete(int row) override;
  int Count() const override;
  std::string Text(int row) const override;
  // An entry keeps its kind and Amiga name beside its row, shown from Latin-1.
  void InsertEntry(int row, const ListEntry& entry) override;
  std::optional<ListEntry> Entry(int row) const override;
  // The row with the focus rectangle when it is selected, else the first
  // selected row, or -1.
  int Selected() const override;
  std::vector<int> SelectedRows() const override;
  // Reaches the sink on the user-interface thread, the worker waiting.
  void Progress(const ProgressFigures& figures) override;

  // Where the figures of the running job go (the progress dialog while it is
  // up); null drops them. User-interface thread only.
  using ProgressSink = std::function<void(const ProgressFigures&)>;
  void SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }

  // Selects `row` alone and gives it the focus rectangle; -1 selects none.
  void SelectOnly(int row);
  // The row at `point` (client coordinates of the list box), or -1.
  int RowAt(POINT point) const;

 private:
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM first, LPARAM second);
  // Frees what is kept with `row`.
  void Forget(int row);
  // Inserts the row's shown text with what it keeps.
  void Put(int row, const std::wstring& wide, std::unique_ptr<KeptRow> kept);
  // The horizontal extent for the rows as they stand.
  void MeasureAll();
  void Measure(const wchar_t* text);

  HWND listBox_ = nullptr;
  WNDPROC listProc_ = nullptr;
  int extent_ = 0;
  ProgressSink sink_;
};

}  // namespace mivo::win32gui
