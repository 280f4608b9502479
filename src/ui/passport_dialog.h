#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "archive/history_passport.h"
#include "ui_passport_dialog.h"

class QComboBox;
class QLineEdit;

// The device passport of a history: the site, the device's number, and for
// Data0 and Data1 a name, a unit, the number form and a scale, offered as
// they are now.
class PassportDialog : public QDialog, public Ui_PassportDialog {
    Q_OBJECT

  public:
    explicit PassportDialog(const HistoryPassport& passport, QWidget* owner = nullptr);

    HistoryPassport Passport() const;
    // OK is offered only when every scale is a positive number.
    bool PassportValid() const;

  private:
    struct ChannelFields {
        QLineEdit* name;
        QLineEdit* unit;
        QComboBox* form;
        QLineEdit* scale;
    };
    ChannelFields Fields(int channel) const;
    void Check();
};

// How the viewer asks for a passport: the dialog in the program, a script in
// tests. Nothing when the user cancelled.
using PassportEditor = std::function<std::optional<HistoryPassport>(const HistoryPassport& now)>;

// Runs the dialog, modal over `owner`.
std::optional<HistoryPassport> EditPassportInDialog(const HistoryPassport& now, QWidget* owner);
