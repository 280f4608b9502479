/*
 * Edits a history's passport in controls and builds a new one from them, leaving the one passed in
 * as it was. Fields maps a channel to its controls for all the other methods. Check runs after
 * each change of a scale or form and keeps OK and the message in step with PassportValid. Passport
 * itself refuses nothing, so EditPassportInDialog asks PassportValid before calling it.
 */
#include "ui/passport_dialog.h"

#include <QPushButton>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PassportDialog::PassportDialog(const HistoryPassport& passport, QWidget* owner) : QDialog(owner) {
    setupUi(this);
    Site->setText(Q(passport.site));
    Device->setValue(passport.device);
    for (int channel = 0; channel < kPassportChannels; ++channel) {
        const ChannelPassport& c = passport.channels[static_cast<std::size_t>(channel)];
        const ChannelFields fields = Fields(channel);
        fields.name->setText(Q(c.name));
        fields.unit->setText(Q(c.unit));
        fields.form->addItem(QStringLiteral("десятичное, байт × множитель"),
                             static_cast<int>(NumberForm::Decimal));
        fields.form->addItem(QStringLiteral("шестнадцатеричное, байт как есть"),
                             static_cast<int>(NumberForm::Hex));
        fields.form->setCurrentIndex(fields.form->findData(static_cast<int>(c.form)));
        fields.scale->setText(Q(ScaleText(c.scale)));
        // Connected only once this channel's controls are filled, so that filling them does not
        // run Check while the other channel's are still empty.
        connect(fields.scale, &QLineEdit::textChanged, this, [this] { Check(); });
        // A byte in hexadecimal is shown as it is: no scale to set.
        connect(fields.form, &QComboBox::currentIndexChanged, this, [this] { Check(); });
    }
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signals report changes only, so the starting values are checked here.
    Check();
}

PassportDialog::ChannelFields PassportDialog::Fields(int channel) const {
    // Every channel but 0 gets the Data1 controls, so a third channel would need a branch of its
    // own.
    if (channel == 0) return {Data0Name, Data0Unit, Data0Form, Data0Scale};
    return {Data1Name, Data1Unit, Data1Form, Data1Scale};
}

HistoryPassport PassportDialog::Passport() const {
    HistoryPassport passport;
    passport.site = Site->text().trimmed().toStdString();
    passport.device = Device->value();
    for (int channel = 0; channel < kPassportChannels; ++channel) {
        ChannelPassport& c = passport.channels[static_cast<std::size_t>(channel)];
        const ChannelFields fields = Fields(channel);
        c.name = fields.name->text().trimmed().toStdString();
        c.unit = fields.unit->text().trimmed().toStdString();
        c.form = static_cast<NumberForm>(fields.form->currentData().toInt());
        // Under hexadecimal the text may be no valid scale, and 1.0 then stands in; a text that
        // parses is kept under either form.
        if (!ParseScale(fields.scale->text().toStdString(), &c.scale)) c.scale = 1.0;
    }
    return passport;
}

bool PassportDialog::PassportValid() const {
    for (int channel = 0; channel < kPassportChannels; ++channel) {
        const ChannelFields fields = Fields(channel);
        double scale = 1;
        // The scale is not tested under hexadecimal, where its field is disabled and the user
        // could not correct it.
        const bool hex = fields.form->currentData().toInt() == static_cast<int>(NumberForm::Hex);
        if (!hex && !ParseScale(fields.scale->text().toStdString(), &scale)) return false;
    }
    return true;
}

void PassportDialog::Check() {
    for (int channel = 0; channel < kPassportChannels; ++channel) {
        const ChannelFields fields = Fields(channel);
        fields.scale->setEnabled(fields.form->currentData().toInt() ==
                                 static_cast<int>(NumberForm::Decimal));
    }
    const bool valid = PassportValid();
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
    Problem->setText(valid ? QString()
                           : QStringLiteral("Множитель должен быть положительным числом"));
}

std::optional<HistoryPassport> EditPassportInDialog(const HistoryPassport& now, QWidget* owner) {
    PassportDialog dialog(now, owner);
    if (dialog.exec() != QDialog::Accepted || !dialog.PassportValid()) return std::nullopt;
    return dialog.Passport();
}
