#include "cli/listing_run.h"

#include <gtest/gtest.h>

namespace mivo::cli {
namespace {

TEST(PrintableRow, OnATerminalBytesFromTheLineCannotDriveIt) {
  const std::string row = std::string("evil\x1b]0;title\x07name\r\x7f", 20) + "caf\xC3\xA9";
  EXPECT_EQ(PrintableRow(row, true), "evil?]0;title?name??caf\xC3\xA9");
  EXPECT_EQ(PrintableRow(row, false), row);  // a pipe gets the row as it is
}

}  // namespace
}  // namespace mivo::cli
