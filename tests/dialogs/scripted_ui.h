// A Ui double for the dialog models: chooser answers are scripted, messages
// are recorded in order.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/ui.h"

namespace mivo::testing {

// A test fills the answer queues before it calls a dialog function; a chooser call logs its
// request and then takes the front answer, where nullopt plays a cancel. Messages, open requests
// and save requests go to separate lists, so the order between the lists is not kept.
class ScriptedUi : public Ui {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
    // Lets a test compare whole lists of boxes, member by member.
    bool operator==(const Shown&) const = default;
  };
  struct SaveRequest {
    FileKind kind;
    std::string defaultExtension;
    bool operator==(const SaveRequest&) const = default;
  };

  std::deque<std::optional<std::string>> openAnswers;
  std::deque<std::optional<std::string>> saveAnswers;
  std::vector<Shown> shown;
  std::vector<FileKind> openRequests;
  std::vector<SaveRequest> saveRequests;

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    shown.push_back({text, caption, icon});
  }
  // Questions are answered with no and leave no record.
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> ChooseOpenFile(FileKind kind) override {
    openRequests.push_back(kind);
    return Next(openAnswers);
  }
  std::optional<std::string> ChooseSaveFile(FileKind kind,
                                            const std::string& defaultExtension) override {
    saveRequests.push_back({kind, defaultExtension});
    return Next(saveAnswers);
  }
  void SetTitle(const std::string&) override {}

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
    // A queue that has run out counts as a cancel; front() on an empty deque would be undefined.
    if (answers.empty()) return std::nullopt;
    // A copy, because pop_front destroys the element.
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace mivo::testing
