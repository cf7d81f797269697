// Files dragged over the main window from Explorer (OLE drag and drop): the
// folder or volume row under the pointer is highlighted while a drop there
// would go into it (it is selected for the time, and the user's own
// selection put back afterwards), and the drop hands the files and that row
// on. Files dropped without OLE come as WM_DROPFILES (main_window.cc).
#pragma once

#include <windows.h>
// after windows.h
#include <oleidl.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/win32/list_box_rows.h"

namespace mivo::win32gui {

// The local paths (UTF-8) that a drop of files holds.
std::vector<std::string> DroppedPaths(HDROP drop);

class ListDropTarget final : public IDropTarget {
 public:
  // `rowAt`: the row a drop at `screen` would go into, or -1 for the
  // directory shown; `accepts`: whether the window takes a drop now (no job
  // or dialog up); `dropped`: the files and that row, called before Drop
  // returns (it must not run the send itself: the source waits meanwhile).
  ListDropTarget(ListBoxRows& rows, std::function<int(POINT screen)> rowAt,
                 std::function<bool()> accepts,
                 std::function<void(std::vector<std::string> paths, int row)> dropped);
  ListDropTarget(const ListDropTarget&) = delete;
  ListDropTarget& operator=(const ListDropTarget&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

 private:
  ~ListDropTarget() = default;  // Release deletes it
  // The effect at `at`, with the row under it highlighted or not.
  DWORD Follow(POINTL at);
  void Highlight(int row);
  void PutSelectionBack();

  LONG references_ = 1;
  ListBoxRows& rows_;
  std::function<int(POINT)> rowAt_;
  std::function<bool()> accepts_;
  std::function<void(std::vector<std::string>, int)> dropped_;
  bool files_ = false;  // the data holds files
  int highlighted_ = -1;
  std::vector<int> selection_;  // the user's, while a row is highlighted
};

}  // namespace mivo::win32gui
