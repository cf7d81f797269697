/*
 * Answers OLE's drag calls for files over the list and hands a finished drop to a callback.
 * DragEnter notes whether the data holds files; it, DragOver and Drop then go through Follow,
 * which asks whether a drop is accepted and moves the highlight. The highlight borrows the list's
 * own selection, so leaving, dropping and refusing all pass through PutSelectionBack to return it.
 */
#include "gui/win32/drop_target.h"

#include "files/win32/wide_text.h"

namespace mivo::win32gui {
namespace {

FORMATETC FilesFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

std::vector<std::string> DroppedPaths(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length comes without the terminator: a path of 8 characters gets a buffer of 9, and the
    // count copied by the second call cuts it back to 8.
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    paths.push_back(win32::Narrow(path));
  }
  return paths;
}

ListDropTarget::ListDropTarget(ListBoxRows& rows, std::function<int(POINT screen)> rowAt,
                               std::function<bool()> accepts,
                               std::function<void(std::vector<std::string>, int)> dropped)
    : rows_(rows),
      rowAt_(std::move(rowAt)),
      accepts_(std::move(accepts)),
      dropped_(std::move(dropped)) {}

HRESULT ListDropTarget::QueryInterface(REFIID id, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ListDropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG ListDropTarget::Release() {
  const LONG left = InterlockedDecrement(&references_);
  // The count starts at 1 for the creator, who gives it up with Release. `left` is a local copy
  // because the members are gone after the delete.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT ListDropTarget::DragEnter(IDataObject* data, DWORD, POINTL at, DWORD* effect) {
  FORMATETC format = FilesFormat();
  files_ = data && data->QueryGetData(&format) == S_OK;
  *effect = Follow(at);
  return S_OK;
}

HRESULT ListDropTarget::DragOver(DWORD, POINTL at, DWORD* effect) {
  *effect = Follow(at);
  return S_OK;
}

HRESULT ListDropTarget::DragLeave() {
  PutSelectionBack();
  files_ = false;
  return S_OK;
}

HRESULT ListDropTarget::Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) {
  *effect = Follow(at);
  // Read before PutSelectionBack, which sets it to -1.
  const int row = highlighted_;
  PutSelectionBack();
  files_ = false;
  if (*effect == DROPEFFECT_NONE || !data) return S_OK;
  FORMATETC format = FilesFormat();
  STGMEDIUM medium{};
  if (data->GetData(&format, &medium) != S_OK) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  std::vector<std::string> paths;
  if (auto* drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    paths = DroppedPaths(drop);
    GlobalUnlock(medium.hGlobal);
  }
  // The paths are copies, so the medium can go before the callback runs.
  ReleaseStgMedium(&medium);
  if (!paths.empty()) dropped_(std::move(paths), row);
  return S_OK;
}

DWORD ListDropTarget::Follow(POINTL at) {
  // Asked at each move, since the answer can change during the drag.
  if (!files_ || !accepts_()) {
    PutSelectionBack();
    return DROPEFFECT_NONE;
  }
  Highlight(rowAt_(POINT{at.x, at.y}));
  // The files are copied to the Amiga; the PC keeps them.
  return DROPEFFECT_COPY;
}

void ListDropTarget::Highlight(int row) {
  if (row == highlighted_) return;
  if (row < 0) {
    PutSelectionBack();
    return;
  }
  // Only the step from no highlight saves the selection. Going straight from row 2 to row 5 must
  // not, or the highlight on row 2 would be saved as the user's choice.
  if (highlighted_ < 0) selection_ = rows_.SelectedRows();
  rows_.SelectOnly(row);
  highlighted_ = row;
}

void ListDropTarget::PutSelectionBack() {
  if (highlighted_ < 0) return;
  highlighted_ = -1;
  rows_.SelectOnly(-1);
  for (int row : selection_) SendMessageW(rows_.listBox(), LB_SETSEL, TRUE, row);
  selection_.clear();
}

}  // namespace mivo::win32gui
