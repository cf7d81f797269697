#include "gui/win32/list_box_rows.h"

#include "files/win32/wide_text.h"

namespace mivo::win32gui {

void ListBoxRows::Reset() { SendMessageW(listBox_, LB_RESETCONTENT, 0, 0); }

void ListBoxRows::Insert(int row, const std::string& text) {
  const std::wstring wide = win32::Widen(text);
  // A row past the end is appended (-1).
  const int count = Count();
  const WPARAM at = row < 0 || row >= count ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(row);
  SendMessageW(listBox_, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(wide.c_str()));
}

void ListBoxRows::Delete(int row) {
  if (row < 0 || row >= Count()) return;
  SendMessageW(listBox_, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
}

int ListBoxRows::Count() const {
  const LRESULT count = SendMessageW(listBox_, LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

std::string ListBoxRows::Text(int row) const {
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
