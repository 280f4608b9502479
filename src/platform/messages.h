#pragma once

#include <string>

enum class MessageIcon { Warning, Error, Information, Question };
// YesNoDefaultNo: a question whose safe answer is No, which is its default
// (sending the devices' clock); every other set's first button is.
enum class MessageButtons { Ok, YesNo, RetryCancel, YesNoDefaultNo };

// The numbers are the window library's modal results.
enum class MessageResult { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

// Every message the program shows goes through this seam, so that the
// production code shows real boxes and tests script the answers.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;

    // A task-modal box with no owner window; the first button (OK, Yes,
    // Retry) is the default one. Returns the button the user pressed.
    virtual MessageResult Show(const std::string& text, const std::string& caption,
                               MessageIcon icon, MessageButtons buttons) = 0;

    // The plain box of ShowMessage: the program's title as caption, OK only.
    virtual void ShowMessage(const std::string& text) = 0;

    // The application's standard exception box: the message, error icon.
    virtual void ShowException(const std::string& message) = 0;
};

// The first button of a set, which is also its default answer.
MessageResult DefaultAnswer(MessageButtons buttons);

// Boxes that no one sees, for a run during which none may come up (the
// batch read tells every device's failure in its result): each is answered
// with the choice that changes nothing, No or Cancel.
class UnseenMessageBoxes final : public MessageBoxes {
  public:
    MessageResult Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    void ShowMessage(const std::string&) override {}
    void ShowException(const std::string&) override {}
};
