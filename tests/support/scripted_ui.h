// A Ui double: chooser answers are scripted, messages and titles are
// recorded in order. No question is expected unless its answers are scripted.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/ui.h"

namespace mivo::testing {

class ScriptedUi : public Ui {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
    // Defaulted equality lets a test compare a whole vector of records with one EXPECT_EQ.
    bool operator==(const Shown&) const = default;
  };
  struct SaveRequest {
    FileKind kind;
    std::string defaultExtension;
    std::string proposedName;
    bool operator==(const SaveRequest&) const = default;
  };

  std::deque<std::optional<std::string>> openAnswers;
  std::deque<std::optional<std::string>> saveAnswers;
  std::vector<Shown> shown;
  std::vector<FileKind> openRequests;
  std::vector<SaveRequest> saveRequests;
  std::deque<std::optional<std::string>> folderAnswers;
  int folderRequests = 0;
  std::vector<std::string> titles;
  std::deque<bool> yesNoAnswers;
  std::vector<Shown> questions;  // every Yes/No question asked, with the question icon

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    shown.push_back({text, caption, icon});
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    questions.push_back({text, caption, MessageIcon::kQuestion});
    // The failure is non-fatal, so the code under test still needs an answer: it gets No and runs
    // on.
    if (yesNoAnswers.empty()) {
      ADD_FAILURE() << "no question expected: " << text;
      return false;
    }
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return yes;
  }
  std::optional<std::string> ChooseOpenFile(FileKind kind) override {
    openRequests.push_back(kind);
    return Next(openAnswers);
  }
  std::optional<std::string> ChooseSaveFile(FileKind kind, const std::string& defaultExtension,
                                            const std::string& proposedName) override {
    saveRequests.push_back({kind, defaultExtension, proposedName});
    return Next(saveAnswers);
  }
  std::optional<std::string> ChooseFolder() override {
    ++folderRequests;
    return Next(folderAnswers);
  }
  void SetTitle(const std::string& title) override { titles.push_back(title); }

  // The waits: by default they block until the work ends (the tests' status
  // list needs no thread of its own). A script may act instead, e.g. cancel.
  std::function<void(WaitSession&)> onProgress;
  // A script replaces the blocking wait entirely: if it returns early, RunBusy returns with the
  // work possibly still going on.
  std::function<void(WaitSession&)> onBusy;
  int progressRuns = 0;
  int busyRuns = 0;
  void RunProgress(WaitSession& session) override {
    ++progressRuns;
    if (onProgress) {
      onProgress(session);
    } else {
      BlockUntilEnded(session);
    }
  }
  void RunBusy(WaitSession& session) override {
    ++busyRuns;
    if (onBusy) {
      onBusy(session);
    } else {
      BlockUntilEnded(session);
    }
  }

  // With postCalls, port work runs as the windows run it: the command
  // returns while the worker works, and the work's end is posted here (from
  // the worker) to run when the test serves it (ServeUntil).
  bool postCalls = false;
  std::vector<bool> busyChanges;  // PortWorkBusy, in order
  bool TakesPostedCalls() const override { return postCalls; }
  void PostToUiThread(std::function<void()> call) override {
    const std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(std::move(call));
    postedReady_.notify_all();
  }
  void PortWorkBusy(bool busy) override { busyChanges.push_back(busy); }
  // Runs the posted calls as they come, on this thread, until `done` holds;
  // false when it does not within `timeoutMs`.
  bool ServeUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::function<void()> call;
      {
        // A look at `done` every few milliseconds: rows come without a call.
        std::unique_lock<std::mutex> lock(postedMutex_);
        if (!postedReady_.wait_for(lock, std::chrono::milliseconds(5),
                                   [this] { return !posted_.empty(); })) {
          continue;
        }
        call = std::move(posted_.front());
        posted_.pop_front();
      }
      call();
    }
    return true;
  }

  // The dialogs: each run is counted, and a script may act on its model.
  std::function<void(PropertiesDialogModel&)> onProperties;
  std::function<void(SerialPortDialogModel&)> onSerialPort;
  std::function<void(FreeTestDialogModel&)> onFreeTest;
  // The model is const here, so a script can look at it but not change it.
  std::function<void(const AboutDialogModel&)> onAbout;
  std::function<void(AlignDialogModel&)> onAlign;
  std::vector<std::string> dialogsRun;
  void RunPropertiesDialog(PropertiesDialogModel& model) override {
    Run("Properties", onProperties, model);
  }
  void RunSerialPortDialog(SerialPortDialogModel& model) override {
    Run("Serial port", onSerialPort, model);
  }
  void RunFreeTestDialog(FreeTestDialogModel& model) override {
    Run("Free test", onFreeTest, model);
  }
  void RunAboutDialog(const AboutDialogModel& model) override { Run("About", onAbout, model); }
  void RunAlignDialog(AlignDialogModel& model) override { Run("Align", onAlign, model); }

 private:
  std::mutex postedMutex_;
  std::condition_variable postedReady_;
  std::deque<std::function<void()>> posted_;

  // Model is deduced from both the script and the model, which must agree. For the About dialog it
  // becomes const AboutDialogModel, so one template serves both the const and the changeable
  // models.
  template <typename Model>
  void Run(const char* name, const std::function<void(Model&)>& script, Model& model) {
    dialogsRun.push_back(name);
    if (script) script(model);
  }
  // A queued nullopt and an empty queue look the same to the caller, and neither fails the test.
  // Only the request records tell how often a chooser was opened.
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    // Copied, not referenced, because pop_front destroys the element.
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace mivo::testing
