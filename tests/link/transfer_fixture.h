// A transfer on the in-memory line: the context as a job leaves it before its
// operation, a status list that records every change, and a folder for files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/status_rows.h"
#include "files/local_file.h"
#include "link/transfer_context.h"
#include "serial/serial_ops.h"
#include "tests/link/amiga_peers.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_line.h"
#include "tests/support/process.h"

namespace mivo::testing {

inline std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The first four bytes, the word that starts an exchange.
inline std::vector<uint8_t> Slice4(const std::vector<uint8_t>& wire) {
  return {wire.begin(), wire.begin() + static_cast<long>(std::min<size_t>(4, wire.size()))};
}

// The line's bytes as words of four, for exchanges that carry only words.
inline std::vector<std::string> Words(const std::vector<uint8_t>& wire) {
  std::vector<std::string> words;
  for (size_t i = 0; i + 4 <= wire.size(); i += 4)
    words.emplace_back(wire.begin() + i, wire.begin() + i + 4);
  return words;
}

// The context, the line, the rows and a folder of one transfer.
struct TransferRig {
  TransferRig() {
    context.port = &line;
    context.buffer = buffer.data();
    context.statusList = &rows;
    context.blockLength = 1024;
    context.maxErrors = 4;
    context.waitTimeMs = 800;
    rows.Insert(0, "title");
    // Only the rows after an insert: a replace deletes first, and the list as
    // it stands between the two steps is nothing a user would see.
    rows.SetObserver([this](const std::vector<std::string>& now) {
      if (now.size() >= lastCount_) history.push_back(now);
      lastCount_ = now.size();
    });
  }

  // The local file the receive writes into / the send reads from.
  void WriteInto(const std::string& name) {
    file = LocalFile::CreateAnew(dir.File(name));
    ASSERT_TRUE(file);
    context.file = file.get();
  }
  void ReadFrom(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(dir.File(name), bytes);
    file = LocalFile::OpenForReading(dir.File(name));
    ASSERT_TRUE(file);
    context.file = file.get();
  }
  std::vector<uint8_t> Stored(const std::string& name) {
    if (file) file->Close();
    return ReadFile(dir.File(name));
  }

  // Every text that `row` took, in order, repeats of one text once.
  std::vector<std::string> RowHistory(size_t row) const {
    std::vector<std::string> texts;
    for (const auto& rowsNow : history) {
      if (row < rowsNow.size() && (texts.empty() || texts.back() != rowsNow[row])) {
        texts.push_back(rowsNow[row]);
      }
    }
    return texts;
  }

  MemoryLine line;
  StatusRows rows;
  std::array<uint8_t, kTransferBufferSize> buffer{};
  TransferContext context;
  TempDir dir;
  std::unique_ptr<LocalFile> file;
  std::vector<std::vector<std::string>> history;

 private:
  size_t lastCount_ = 0;
};

class TransferTest : public ::testing::Test, public TransferRig {};

}  // namespace mivo::testing
