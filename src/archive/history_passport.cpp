/*
 * Turns a device passport into the texts people see and keeps it in the history file. The text
 * functions take the passport as a plain value and fall back to raw names and bytes where a field
 * is unset. HistoryStore::Passport and SetPassport read and write the same set of keys, two for
 * the whole passport and four for each channel, so a change to a key or its format has to be made
 * on both sides.
 */
#include "archive/history_passport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "archive/history_store.h"

namespace {

// Decimals enough to write the scale exactly, up to six.
int DecimalsOf(double scale) {
    for (int decimals = 0; decimals < 6; ++decimals) {
        const double shifted = scale * std::pow(10.0, decimals);
        // Compares with a tolerance because a decimal scale is seldom exact in binary. A scale of
        // 0.25 gives 0.25, 2.5 and then 25, so two decimals are enough.
        if (std::fabs(shifted - std::round(shifted)) < 1e-9 * std::max(1.0, shifted)) {
            return decimals;
        }
    }
    // A scale with no short decimal form, such as a third, is cut at six decimals.
    return 6;
}

// With a decimal comma, as Russian texts and spreadsheets write numbers.
std::string NumberText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    for (char& c : out) {
        if (c == '.') c = ',';
    }
    return out;
}

// Strips spaces and tabs at both ends; a text of nothing else becomes empty.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Builds the stored key, such as "data0_name" for channel 0. Existing histories hold these texts,
// so changing the pattern would leave their values unread.
std::string ChannelKey(int channel, const char* field) {
    return "data" + std::to_string(channel) + "_" + field;
}

const char* FormKey(NumberForm form) { return form == NumberForm::Hex ? "hex" : "dec"; }

// Made when a passport is first written, outside the history's numbered
// schema: a history without it simply has no passport.
constexpr char kPassportTable[] =
    "CREATE TABLE IF NOT EXISTS passport (key TEXT PRIMARY KEY, value TEXT NOT NULL)";

}  // namespace

std::string RawChannelName(int channel) { return "Data" + std::to_string(channel); }

// The channel indexes the array without a check, here and in the functions below, so it must be 0
// or 1.
std::string ChannelName(const HistoryPassport& passport, int channel) {
    const std::string& name = passport.channels[static_cast<std::size_t>(channel)].name;
    return name.empty() ? RawChannelName(channel) : name;
}

std::string ChannelTitle(const HistoryPassport& passport, int channel) {
    const std::string& unit = passport.channels[static_cast<std::size_t>(channel)].unit;
    return unit.empty() ? ChannelName(passport, channel)
                        : ChannelName(passport, channel) + ", " + unit;
}

std::string ChannelValueText(const HistoryPassport& passport, int channel, std::uint8_t value,
                             char decimalPoint) {
    const ChannelPassport& c = passport.channels[static_cast<std::size_t>(channel)];
    // Hexadecimal shows the bits as they came: neither the scale nor the decimal point plays a
    // part, and 31 becomes "1F".
    if (c.form == NumberForm::Hex) {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", value);
        return text;
    }
    // With a scale of exactly 1 the byte is printed as an integer. Otherwise 47 at a scale of 0.5
    // becomes "23,5", with the number of decimals taken from the scale and not from the product,
    // so that a column of values lines up: 46 gives "23,0".
    if (c.scale == 1.0) return std::to_string(value);
    std::string text = NumberText(value * c.scale, DecimalsOf(c.scale));
    if (decimalPoint != ',') std::replace(text.begin(), text.end(), ',', decimalPoint);
    return text;
}

// The comma goes in only when both parts are there, so a device without a site gives "устройство №
// 3" alone.
std::string PassportHeading(const HistoryPassport& passport) {
    std::string heading = passport.site;
    if (passport.device != 0) {
        if (!heading.empty()) heading += ", ";
        heading += "устройство № " + std::to_string(passport.device);
    }
    return heading;
}

std::string ScaleText(double scale) { return NumberText(scale, DecimalsOf(scale)); }

std::string PassportText(const HistoryPassport& passport) {
    // Empty means equal to a default passport, so one that changes nothing but a scale or a number
    // form is still printed in full.
    if (passport.IsEmpty()) return "Паспорт устройства не задан.\n";
    std::string text;
    text += "Объект: " + (passport.site.empty() ? std::string("не задан") : passport.site) + "\n";
    text +=
        "Устройство: " +
        (passport.device == 0 ? std::string("не задано") : "№ " + std::to_string(passport.device)) +
        "\n";
    for (int channel = 0; channel < kPassportChannels; ++channel) {
        const ChannelPassport& c = passport.channels[static_cast<std::size_t>(channel)];
        // The raw name comes first so that the line still tells which byte is meant once the
        // channel has a name of its own.
        text += RawChannelName(channel) + ": " + ChannelTitle(passport, channel) + "; ";
        text += c.form == NumberForm::Hex ? "шестнадцатеричное число"
                                          : "десятичное число, множитель " + ScaleText(c.scale);
        text += "\n";
    }
    return text;
}

void SplitChannelTitle(const std::string& title, ChannelPassport* channel) {
    // Splitting at the last comma lets a name hold commas: "Давление, вход, кПа" gives the name
    // "Давление, вход" and the unit "кПа".
    const std::size_t comma = title.rfind(',');
    if (comma == std::string::npos) {
        channel->name = Trimmed(title);
        channel->unit.clear();
        return;
    }
    channel->name = Trimmed(title.substr(0, comma));
    channel->unit = Trimmed(title.substr(comma + 1));
}

// Leaves *scale untouched when it returns false, so a caller can keep its old value.
bool ParseScale(const std::string& text, double* scale) {
    std::string dotted = Trimmed(text);
    for (char& c : dotted) {
        if (c == ',') c = '.';
    }
    if (dotted.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(dotted.c_str(), &end);
    // Text left over after the number, as in "0.5x", is refused, and so are the infinities and NaN
    // that strtod accepts.
    if (end == nullptr || *end != '\0' || !std::isfinite(value) || value <= 0) return false;
    *scale = value;
    return true;
}

HistoryResult<HistoryPassport> HistoryStore::Passport() {
    HistoryResult<HistoryPassport> result;
    if (!hasSchema_) return result;
    try {
        // Selecting from a table that does not exist would be an error, while a history without a
        // passport is normal and gives an empty one.
        if (db_.QueryInt("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                         "'passport'") == 0) {
            return result;
        }
        SqliteStatement query(db_, "SELECT key, value FROM passport");
        HistoryPassport& p = result.value;
        while (query.Step()) {
            const std::string key = query.Text(0);
            const std::string value = query.Text(1);
            // Rows may come in any order. A key that is missing leaves its field at the default,
            // and an unknown key is passed over.
            if (key == "site") p.site = value;
            if (key == "device") p.device = std::atoi(value.c_str());
            for (int i = 0; i < kPassportChannels; ++i) {
                ChannelPassport& c = p.channels[static_cast<std::size_t>(i)];
                if (key == ChannelKey(i, "name")) c.name = value;
                if (key == ChannelKey(i, "unit")) c.unit = value;
                // A scale another program spoilt leaves the byte as it is.
                if (key == ChannelKey(i, "scale") && !ParseScale(value, &c.scale)) c.scale = 1.0;
                if (key == ChannelKey(i, "form")) {
                    c.form = value == "hex" ? NumberForm::Hex : NumberForm::Decimal;
                }
            }
        }
        // A number outside the device range counts as no device, the same as text that atoi reads
        // as 0.
        if (p.device < 0 || p.device > 31) p.device = 0;
    } catch (const SqliteError& error) {
        result.failure = FailureOf(error);
    }
    return result;
}

// Replaces the whole passport in one transaction, so a failure part of the way through leaves the
// previous one in place.
HistoryResult<bool> HistoryStore::SetPassport(const HistoryPassport& passport) {
    HistoryResult<bool> result;
    try {
        SqliteTransaction transaction(db_);
        db_.Execute(kPassportTable);
        // The old rows must go first: the plain INSERT below would fail on a key that is already
        // there.
        db_.Execute("DELETE FROM passport");
        SqliteStatement insert(db_, "INSERT INTO passport (key, value) VALUES (?1, ?2)");
        const auto put = [&insert](const std::string& key, const std::string& value) {
            insert.Bind(1, key);
            insert.Bind(2, value);
            insert.Step();
            insert.Reset();
        };
        put("site", passport.site);
        put("device", std::to_string(passport.device));
        for (int i = 0; i < kPassportChannels; ++i) {
            const ChannelPassport& c = passport.channels[static_cast<std::size_t>(i)];
            put(ChannelKey(i, "name"), c.name);
            put(ChannelKey(i, "unit"), c.unit);
            // A dot, whatever the locale, so that every program reads it back.
            char scale[64];
            // Seventeen significant digits bring back the same double. The text may look odd, 0.1
            // being stored as 0.10000000000000001, but DecimalsOf still finds one decimal in it.
            std::snprintf(scale, sizeof scale, "%.17g", c.scale);
            put(ChannelKey(i, "scale"), scale);
            put(ChannelKey(i, "form"), FormKey(c.form));
        }
        transaction.Commit();
        result.value = true;
    } catch (const SqliteError& error) {
        result.failure = FailureOf(error);
    }
    return result;
}
