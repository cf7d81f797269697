#include "gui/win32/list_box_rows.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/display_text.h"
#include "files/win32/wide_text.h"
#include "names/amiga_names.h"

namespace mivo::win32gui {
namespace {

// A job's figures for the sink, from the worker: lParam points at them.
constexpr UINT kProgressFiguresMessage = WM_APP + 3;

// Room beside a row's text, so that its last letter is not against the edge.
constexpr int kRowMargin = 8;

}  // namespace

// The bytes a row was given, and for an entry of a listing its kind and
// Amiga name.
struct ListBoxRows::KeptRow {
  std::string bytes;
  std::optional<ListEntry> entry;
};

namespace {

// What is kept with a row, or null.
ListBoxRows::KeptRow* KeptOf(HWND listBox, int row) {
  const LRESULT data = SendMessageW(listBox, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<ListBoxRows::KeptRow*>(data);
}

}  // namespace

ListBoxRows::~ListBoxRows() {
  if (!listBox_ || !IsWindow(listBox_)) return;
  Reset();
  // The old procedure goes back first: with the object pointer cleared while ListProc was still in
  // place, messages would go to DefWindowProcW instead of the list box.
  SetWindowLongPtrW(listBox_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc_));
  SetWindowLongPtrW(listBox_, GWLP_USERDATA, 0);
}

void ListBoxRows::Attach(HWND listBox) {
  listBox_ = listBox;
  // Set before the procedure is swapped, because ListProc finds its object here.
  SetWindowLongPtrW(listBox_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  listProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(listBox_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
}

// Runs on the user-interface thread, whichever thread sent the message.
LRESULT CALLBACK ListBoxRows::ListProc(HWND list, UINT message, WPARAM first, LPARAM second) {
  auto* self = reinterpret_cast<ListBoxRows*>(GetWindowLongPtrW(list, GWLP_USERDATA));
  if (!self) return DefWindowProcW(list, message, first, second);
  if (message == kProgressFiguresMessage) {
    if (self->sink_) self->sink_(*reinterpret_cast<const ProgressFigures*>(second));
    return 0;
  }
  // With nothing selected the first arrow selects the row with the focus
  // rectangle (the first, after a listing), as in a list of one selection,
  // instead of moving past it.
  if (message == WM_KEYDOWN && (first == VK_DOWN || first == VK_UP) && GetKeyState(VK_SHIFT) >= 0 &&
      GetKeyState(VK_CONTROL) >= 0 &&
      CallWindowProcW(self->listProc_, list, LB_GETSELCOUNT, 0, 0) == 0 && self->Count() > 0) {
    self->SelectOnly(
        static_cast<int>(CallWindowProcW(self->listProc_, list, LB_GETCARETINDEX, 0, 0)));
    return 0;
  }
  const LRESULT result = CallWindowProcW(self->listProc_, list, message, first, second);
  switch (message) {
    case LB_INSERTSTRING:
    case LB_ADDSTRING:
      if (result >= 0) self->Measure(reinterpret_cast<const wchar_t*>(second));
      break;
    case LB_DELETESTRING:
    case WM_SETFONT:
      self->MeasureAll();
      break;
    case LB_RESETCONTENT:
      self->extent_ = 0;
      CallWindowProcW(self->listProc_, list, LB_SETHORIZONTALEXTENT, 0, 0);
      break;
    default:
      break;
  }
  return result;
}

void ListBoxRows::Measure(const wchar_t* text) {
  HDC dc = GetDC(listBox_);
  if (!dc) return;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(CallWindowProcW(listProc_, listBox_, WM_GETFONT, 0, 0));
  HGDIOBJ before = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  if (before) SelectObject(dc, before);
  ReleaseDC(listBox_, dc);
  // The extent only grows here: with 208 in force, a text 190 wide needs 198 and changes nothing,
  // while one of 205 raises it to 213.
  if (size.cx + kRowMargin <= extent_) return;
  extent_ = size.cx + kRowMargin;
  CallWindowProcW(listProc_, listBox_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent_), 0);
}

void ListBoxRows::MeasureAll() {
  extent_ = 0;
  const LRESULT count = CallWindowProcW(listProc_, listBox_, LB_GETCOUNT, 0, 0);
  for (LRESULT row = 0; row < count; ++row) {
    const LRESULT length =
        CallWindowProcW(listProc_, listBox_, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length == LB_ERR) continue;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    CallWindowProcW(listProc_, listBox_, LB_GETTEXT, static_cast<WPARAM>(row),
                    reinterpret_cast<LPARAM>(text.data()));
    Measure(text.c_str());
  }
  // Matters when no row is left: Measure has not run then, and the list would keep its old extent.
  CallWindowProcW(listProc_, listBox_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent_), 0);
}

void ListBoxRows::Forget(int row) {
  delete KeptOf(listBox_, row);
  SendMessageW(listBox_, LB_SETITEMDATA, static_cast<WPARAM>(row), 0);
}

void ListBoxRows::Reset() {
  // The list box does not free item data, so the strings go before the rows do.
  for (int row = Count(); row-- > 0;) Forget(row);
  SendMessageW(listBox_, LB_RESETCONTENT, 0, 0);
}

void ListBoxRows::Insert(int row, const std::string& text) {
  Put(row, win32::Widen(DisplayText(text)), std::make_unique<KeptRow>(KeptRow{text, std::nullopt}));
}

void ListBoxRows::InsertEntry(int row, const ListEntry& entry) {
  // An entry's bytes are the Amiga's Latin-1, whatever else they might read as.
  const std::string text = EntryRowText(entry);
  Put(row, AmigaToWide(text), std::make_unique<KeptRow>(KeptRow{text, entry}));
}

std::optional<ListEntry> ListBoxRows::Entry(int row) const {
  const KeptRow* kept = KeptOf(listBox_, row);
  return kept ? kept->entry : std::nullopt;
}

void ListBoxRows::Put(int row, const std::wstring& wide, std::unique_ptr<KeptRow> kept) {
  // A row past the end is appended (-1).
  const int count = Count();
  const WPARAM at = row < 0 || row >= count ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(row);
  const LRESULT index =
      SendMessageW(listBox_, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(wide.c_str()));
  if (index == LB_ERR || index == LB_ERRSPACE) return;
  SendMessageW(listBox_, LB_SETITEMDATA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(kept.release()));
}

void ListBoxRows::Delete(int row) {
  if (row < 0 || row >= Count()) return;
  Forget(row);
  SendMessageW(listBox_, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
}

int ListBoxRows::Count() const {
  const LRESULT count = SendMessageW(listBox_, LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

std::string ListBoxRows::Text(int row) const {
  if (const KeptRow* kept = KeptOf(listBox_, row)) return kept->bytes;
  const LRESULT length = SendMessageW(listBox_, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length == LB_ERR) return {};
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(listBox_, LB_GETTEXT, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(wide.data()));
  wide.resize(got == LB_ERR ? 0 : static_cast<size_t>(got));
  return win32::Narrow(wide);
}

std::vector<int> ListBoxRows::SelectedRows() const {
  const LRESULT count = SendMessageW(listBox_, LB_GETSELCOUNT, 0, 0);
  if (count == LB_ERR || count <= 0) return {};
  std::vector<int> rows(static_cast<size_t>(count));
  const LRESULT got = SendMessageW(listBox_, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                   reinterpret_cast<LPARAM>(rows.data()));
  // When the worker thread asks, the selection can change between the two messages, so the size
  // follows what was copied.
  rows.resize(got == LB_ERR ? 0 : static_cast<size_t>(got));
  std::sort(rows.begin(), rows.end());
  return rows;
}

int ListBoxRows::Selected() const {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return -1;
  // The row the user clicked last, as long as it is one of the selection.
  const auto caret = static_cast<int>(SendMessageW(listBox_, LB_GETCARETINDEX, 0, 0));
  // With rows 2, 5 and 7 selected, a caret on 5 gives 5, and a caret on 4 gives 2.
  return std::find(rows.begin(), rows.end(), caret) != rows.end() ? caret : rows.front();
}

void ListBoxRows::Progress(const ProgressFigures& figures) {
  // Sent, not posted: `figures` belongs to the caller and must outlive the handling.
  SendMessageW(listBox_, kProgressFiguresMessage, 0, reinterpret_cast<LPARAM>(&figures));
}

void ListBoxRows::SelectOnly(int row) {
  SendMessageW(listBox_, LB_SETSEL, FALSE, static_cast<LPARAM>(-1));
  if (row < 0 || row >= Count()) return;
  SendMessageW(listBox_, LB_SETSEL, TRUE, static_cast<LPARAM>(row));
  // Selected() prefers the caret's row, and the arrow keys start from it, so the caret moves with
  // the selection.
  SendMessageW(listBox_, LB_SETCARETINDEX, static_cast<WPARAM>(row), FALSE);
}

int ListBoxRows::RowAt(POINT point) const {
  const LRESULT hit = SendMessageW(listBox_, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
  // The high word says the point lies below the last row (or outside the list).
  if (HIWORD(hit) != 0) return -1;
  const int row = LOWORD(hit);
  // Guards against an index with no row behind it, as in an empty list.
  return row < Count() ? row : -1;
}

}  // namespace mivo::win32gui
