#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/archive_window.h"

namespace archive_test {

// The window's status label and bar as a record of every call, one line
// each, e.g. "ShowStatus Идет чтение архива", "StartProgress 64", "Step",
// "HideProgress", "SetStatusText ...", "HideStatus". onStep runs at each step.
class RecordingView : public ArchiveProgressView {
  public:
    void ShowStatus(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void HideStatus() override;
    void StartProgress(int maximum) override;
    void StepProgress() override;
    void HideProgress() override;

    std::vector<std::string> events;
    std::string statusText;
    bool statusVisible = false;
    bool progressVisible = false;
    int position = 0;
    std::function<void()> onStep;
};

}  // namespace archive_test
