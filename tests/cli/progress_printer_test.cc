// What the transfer commands print of the rows: in place on a terminal,
// plain lines otherwise, diagnostics on lines of their own.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/transfer_run.h"

namespace mivo::cli {
namespace {

using Rows = std::vector<std::string>;

// Feeds rows and figures to a ProgressPrinter writing to a string stream, then compares the whole
// output byte for byte, escape codes included. The second constructor argument chooses between
// redrawing one line in place and printing plain lines. The first row is the title and gets its
// own line; on a terminal the later rows are joined by two spaces behind a carriage return, with
// the percentage last.
ProgressFigures Figures(uint64_t bytes, uint64_t total) { return ProgressFigures{bytes, total}; }

TEST(ProgressPrinter, OnATerminalTheProgressLineIsRedrawnInPlace) {
  std::ostringstream out;
  ProgressPrinter printer(out, true, 80);
  printer.Show({"Reception de la ROM"}, {});
  printer.Show({"Reception de la ROM", "1024 octets recu sur 4096"}, {}, Figures(1024, 4096));
  // A diagnostic first erases the progress line, is printed on its own line without its trailing
  // blank, and the progress is then drawn below it. Finish gets the same diagnostic again and must
  // not print it twice.
  printer.Show({"Reception de la ROM", "2048 octets recu sur 4096"}, {"Error Sum:7 \n"},
               Figures(2048, 4096));
  printer.Finish({"Reception de la ROM", "DONE: 4096 octets recu sur 4096"}, {"Error Sum:7 \n"});
  EXPECT_EQ(out.str(),
            "Reception de la ROM\n"
            "\r1024 octets recu sur 4096  25%\033[K"
            "\r\033[KError Sum:7\n"
            "\r2048 octets recu sur 4096  50%\033[K"
            "\r\033[KDONE: 4096 octets recu sur 4096\n");
}

TEST(ProgressPrinter, TheInPlaceLineNeverWrapsPastTheTerminal) {
  std::ostringstream out;
  ProgressPrinter printer(out, true, 30);
  printer.Show({"t", std::string(100, 'x')}, {});
  // Width 30 leaves 29 characters: the last column stays free. Without figures no percentage is
  // added.
  EXPECT_EQ(out.str(), "t\n\r" + std::string(29, 'x') + "\033[K");
}

TEST(ProgressPrinter, WithoutATerminalAShortTransferShowsItsTitleAndItsEnd) {
  std::ostringstream out;
  ProgressPrinter printer(out, false);
  // This interim count must not be printed: it would come out before the CANCEL line.
  printer.Show({"Reception du fichier: DH0:x", "1024 octets recu sur 2048"}, {},
               Figures(1024, 2048));
  printer.Finish({"Reception du fichier: DH0:x", "CANCEL: 1024 octets recu sur 2048",
                  "1024 octets recu sur 2048"},
                 {});
  EXPECT_EQ(out.str(),
            "Reception du fichier: DH0:x\n"
            "CANCEL: 1024 octets recu sur 2048\n"
            "1024 octets recu sur 2048\n");
}

TEST(ProgressPrinter, TheSecondReadingOfAVerifyShowsItsOwnProgress) {
  std::ostringstream out;
  ProgressPrinter printer(out, true, 120);
  const Rows done = {"Reception de la ROM", "DONE: 4096 octets recu sur 4096", "ROM: good",
                     "CRC-32 0  SHA-1 0"};
  printer.Show(done, {}, Figures(4096, 4096));
  Rows verify = done;
  verify.push_back("VERIFY: reading the same bytes from the Amiga again");
  verify.push_back("1024 octets recu sur 4096");
  // The line restarts at the VERIFY row, without the results of the first reading. It needs 83
  // characters, more than an 80-column printer would leave whole.
  printer.Show(verify, {}, ProgressFigures{1024, 4096, ProgressPhase::kVerify, 5});
  EXPECT_EQ(out.str(),
            "Reception de la ROM\n"
            "\rDONE: 4096 octets recu sur 4096  ROM: good  CRC-32 0  SHA-1 0  100%\033[K"
            "\rVERIFY: reading the same bytes from the Amiga again  1024 octets recu sur 4096  "
            "25%\033[K");
}

// The figures say where the numbers come from, whatever the rows say: no
// number is read out of a row.
TEST(ProgressPrinter, TakesItsFiguresFromTheProgressCallNotFromTheRows) {
  std::ostringstream out;
  ProgressPrinter printer(out, true, 80);
  // 750 of 3000 gives 25%; the title's own numbers, 2048 and 3000, would have given 68%.
  printer.Show({"Envoie du fichier: 2048 dans RAM:3000", "OVERRUN"}, {}, Figures(750, 3000));
  // A total of 0 means the size is unknown, so no percentage is drawn. The changed title is not
  // printed either.
  printer.Show({"Reception de donnees par type to SER:", "4096 octets recu(s)"}, {},
               Figures(4096, 0));
  EXPECT_EQ(out.str(),
            "Envoie du fichier: 2048 dans RAM:3000\n"
            "\rOVERRUN  25%\033[K"
            "\r4096 octets recu(s)\033[K");
}

}  // namespace
}  // namespace mivo::cli
