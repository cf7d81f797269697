#include "gui/win32/list_box_rows.h"

#include "app/display_text.h"
#include "files/win32/wide_text.h"

namespace mivo::win32gui {
namespace {

// The bytes kept with a row, or null.
std::string* BytesOf(HWND listBox, int row) {
  const LRESULT data = SendMessageW(listBox, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<std::string*>(data);
}

}  // namespace

ListBoxRows::~ListBoxRows() {
  if (listBox_ && IsWindow(listBox_)) Reset();
}

void ListBoxRows::Forget(int row) {
  delete BytesOf(listBox_, row);
  SendMessageW(listBox_, LB_SETITEMDATA, static_cast<WPARAM>(row), 0);
}

void ListBoxRows::Reset() {
  for (int row = Count(); row-- > 0;) Forget(row);
  SendMessageW(listBox_, LB_RESETCONTENT, 0, 0);
}

void ListBoxRows::Insert(int row, const std::string& text) {
  const std::wstring wide = win32::Widen(DisplayText(text));
  // A row past the end is appended (-1).
  const int count = Count();
  const WPARAM at = row < 0 || row >= count ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(row);
  const LRESULT index =
      SendMessageW(listBox_, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(wide.c_str()));
  if (index == LB_ERR || index == LB_ERRSPACE) return;
  SendMessageW(listBox_, LB_SETITEMDATA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(new std::string(text)));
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
  if (const std::string* bytes = BytesOf(listBox_, row)) return *bytes;
  const LRESULT length = SendMessageW(listBox_, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length == LB_ERR) return {};
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(listBox_, LB_GETTEXT, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(wide.data()));
  wide.resize(got == LB_ERR ? 0 : static_cast<size_t>(got));
  return win32::Narrow(wide);
}

int ListBoxRows::Selected() const {
  const LRESULT row = SendMessageW(listBox_, LB_GETCURSEL, 0, 0);
  return row == LB_ERR ? -1 : static_cast<int>(row);
}

}  // namespace mivo::win32gui
