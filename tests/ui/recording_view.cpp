/*
 * Logs each call in events before updating the visible state, so a test can check the order of
 * calls as well as their result.
 */
#include "recording_view.h"

namespace archive_test {

void RecordingView::ShowStatus(const std::string& text) {
    events.push_back("ShowStatus " + text);
    statusText = text;
    statusVisible = true;
}

void RecordingView::SetStatusText(const std::string& text) {
    events.push_back("SetStatusText " + text);
    statusText = text;
}

void RecordingView::HideStatus() {
    events.push_back("HideStatus");
    statusVisible = false;
}

void RecordingView::StartProgress(int maximum) {
    events.push_back("StartProgress " + std::to_string(maximum));
    position = 0;
    progressVisible = true;
}

void RecordingView::StepProgress() {
    events.push_back("Step");
    ++position;
    // The step is already logged and counted when the hook runs; calling an empty std::function
    // would throw.
    if (onStep) onStep();
}

void RecordingView::HideProgress() {
    events.push_back("HideProgress");
    progressVisible = false;
}

}  // namespace archive_test
