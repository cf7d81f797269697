// The status list over the main window's list box. Every call is a
// SendMessage to the list box: from the worker thread it waits until the
// user-interface thread has carried it out (in its message loop or a modal
// one), from the user-interface thread it runs at once. Each row keeps the
// bytes it was given (an Amiga name in Latin-1 goes back to the Amiga as it
// came) and shows them as app/display_text.h says.
#pragma once

#include <windows.h>

#include "link/status_list.h"

namespace mivo::win32gui {

class ListBoxRows final : public StatusList {
 public:
  ListBoxRows() = default;
  ~ListBoxRows() override;
  ListBoxRows(const ListBoxRows&) = delete;
  ListBoxRows& operator=(const ListBoxRows&) = delete;

  void Attach(HWND listBox) { listBox_ = listBox; }
  HWND listBox() const { return listBox_; }

  void Reset() override;
  void Insert(int row, const std::string& text) override;
  void Delete(int row) override;
  int Count() const override;
  std::string Text(int row) const override;
  int Selected() const override;

 private:
  // Frees the bytes kept with `row`.
  void Forget(int row);

  HWND listBox_ = nullptr;
};

}  // namespace mivo::win32gui
