// The device passport: how it writes a channel's value and reads what a
// user types, and how the history keeps it: in a table of its own, made when
// it is first written, a history without it giving an empty passport, the
// records, the reads and the schema's version untouched. Real files in a
// temporary folder; runs on both systems.
#include "archive/history_passport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "archive/history_store.h"
#include "archive/sqlite_db.h"
#include "history_test_support.h"

namespace {

using namespace history_test;

// The fixture passport pairs a scaled decimal channel that has a unit with a hexadecimal one that
// has none, so a single value covers both ways of writing a channel. The storage tests compare it
// whole after a round trip.
HistoryPassport Boiler() {
    HistoryPassport p;
    p.site = "Котельная 3";
    p.device = 3;
    p.channels[0] = {"Температура", "°C", 0.5, NumberForm::Decimal};
    p.channels[1] = {"Состояние", "", 1.0, NumberForm::Hex};
    return p;
}

// ----- A value as the passport writes it -----

struct ValueCase {
    const char* name;
    double scale;
    NumberForm form;
    std::uint8_t value;
    const char* text;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ChannelValue : public ::testing::TestWithParam<ValueCase> {};

// The case goes into channel 1 while channel 0 keeps its defaults, so a text built from the wrong
// channel's scale or form shows up. The unit is set too, yet no expected text has it: the unit
// belongs to the title, not to the value.
TEST_P(ChannelValue, IsWrittenAsThePassportSays) {
    const ValueCase& c = GetParam();
    HistoryPassport p;
    p.channels[1] = {"Давление", "бар", c.scale, c.form};
    EXPECT_EQ(ChannelValueText(p, 1, c.value), c.text);
}

// The scale decides how many decimals are written, not the product: with 0.5, byte 47 gives "23,5"
// and byte 46 still gives "23,0", so a column keeps one width after the comma. With 0.04, byte 3
// gives 3 * 0.04 = "0,12", and a whole scale such as 2.0 adds no decimals.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelValue,
    ::testing::Values(ValueCase{"PlainByte", 1.0, NumberForm::Decimal, 47, "47"},
                      ValueCase{"Half", 0.5, NumberForm::Decimal, 47, "23,5"},
                      ValueCase{"HalfOfAnEvenByte", 0.5, NumberForm::Decimal, 46, "23,0"},
                      ValueCase{"Tenth", 0.1, NumberForm::Decimal, 255, "25,5"},
                      ValueCase{"Hundredths", 0.04, NumberForm::Decimal, 3, "0,12"},
                      ValueCase{"Times2", 2.0, NumberForm::Decimal, 200, "400"},
                      ValueCase{"Zero", 0.5, NumberForm::Decimal, 0, "0,0"},
                      // Status bits: the byte as it is, whatever the scale.
                      ValueCase{"Hex", 1.0, NumberForm::Hex, 0x2F, "2F"},
                      ValueCase{"HexIgnoresTheScale", 0.5, NumberForm::Hex, 0x0A, "0A"}),
    [](const auto& info) { return info.param.name; });

// A default-constructed passport must count as empty and change nothing in the output: the raw
// byte, the DataN titles, no heading. Histories without a passport table rely on this.
TEST(ChannelValue, WithoutAPassportIsTheByteAsBefore) {
    const HistoryPassport none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(ChannelValueText(none, 0, 200), "200");
    EXPECT_EQ(ChannelTitle(none, 0), "Data0");
    EXPECT_EQ(ChannelTitle(none, 1), "Data1");
    EXPECT_EQ(PassportHeading(none), "");
    EXPECT_EQ(PassportText(none), "Паспорт устройства не задан.\n");
}

// The last argument replaces the decimal comma used by default: 47 * 0.5 is "23.5" here and "23,5"
// in the table above.
TEST(ChannelValue, APointForMachineReadableFiles) {
    EXPECT_EQ(ChannelValueText(Boiler(), 0, 47, '.'), "23.5");
}

// A channel without a unit gets no trailing comma in its title. The multiplier is listed for the
// decimal channel only, since the hexadecimal form ignores it.
TEST(Passport, NamesTheSiteTheDeviceAndTheChannels) {
    const HistoryPassport p = Boiler();
    EXPECT_EQ(ChannelTitle(p, 0), "Температура, °C");
    EXPECT_EQ(ChannelTitle(p, 1), "Состояние");
    EXPECT_EQ(PassportHeading(p), "Котельная 3, устройство № 3");
    EXPECT_EQ(PassportText(p),
              "Объект: Котельная 3\n"
              "Устройство: № 3\n"
              "Data0: Температура, °C; десятичное число, множитель 0,5\n"
              "Data1: Состояние; шестнадцатеричное число\n");
}

// ----- What a user types -----

struct TitleCase {
    const char* typed;
    const char* name;
    const char* unit;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.typed; }

class ChannelTitleTyped : public ::testing::TestWithParam<TitleCase> {};

// Splitting at the last comma lets a name hold commas of its own: "Расход, прямой, м³/ч" gives the
// name "Расход, прямой" and the unit "м³/ч". Spaces around both parts are dropped.
TEST_P(ChannelTitleTyped, SplitsAtTheLastComma) {
    ChannelPassport c;
    SplitChannelTitle(GetParam().typed, &c);
    EXPECT_EQ(c.name, GetParam().name);
    EXPECT_EQ(c.unit, GetParam().unit);
}

// Text without a comma is all name with an empty unit, and empty text gives two empty strings
// rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelTitleTyped,
    ::testing::Values(TitleCase{"Температура, °C", "Температура", "°C"},
                      TitleCase{"Температура,°C", "Температура", "°C"},
                      TitleCase{"Давление", "Давление", ""},
                      TitleCase{"Расход, прямой, м³/ч", "Расход, прямой", "м³/ч"},
                      TitleCase{"  Уровень ,  м ", "Уровень", "м"}, TitleCase{"", "", ""}));

struct ScaleCase {
    const char* typed;
    bool taken;
    double scale;
};

// The quotes make the empty case and the spaces in " 2 " visible in a failure message.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class ScaleTyped : public ::testing::TestWithParam<ScaleCase> {};

// The start value of -1 is one no accepted case expects, so a parser that reports success without
// storing a number fails the comparison. For refused text only the return value is checked, not
// what is left in the variable.
TEST_P(ScaleTyped, IsAPositiveNumberWithAPointOrAComma) {
    double scale = -1;
    EXPECT_EQ(ParseScale(GetParam().typed, &scale), GetParam().taken);
    if (GetParam().taken) {
        EXPECT_DOUBLE_EQ(scale, GetParam().scale);
    }
}

// The whole text has to be a number, so "1,5x" is refused although it starts with one. Infinity
// and NaN are refused even though the standard conversion functions read them, and zero is refused
// along with negative numbers.
INSTANTIATE_TEST_SUITE_P(Table, ScaleTyped,
                         ::testing::Values(ScaleCase{"0,5", true, 0.5}, ScaleCase{"0.5", true, 0.5},
                                           ScaleCase{" 2 ", true, 2.0},
                                           ScaleCase{"1e-2", true, 0.01}, ScaleCase{"0", false, 0},
                                           ScaleCase{"-1", false, 0}, ScaleCase{"", false, 0},
                                           ScaleCase{"1,5x", false, 0}, ScaleCase{"inf", false, 0},
                                           ScaleCase{"nan", false, 0}));

// ----- Kept in the history -----

class PassportStore : public ::testing::Test {
  protected:
    // The caller owns the returned store and resets it to close the file before opening it with
    // another access. The failure text is built only when the expectation fails, since GoogleTest
    // evaluates the streamed part only then.
    std::unique_ptr<HistoryStore> Open(HistoryAccess access) {
        auto opened = HistoryStore::Open(history, access);
        EXPECT_TRUE(opened) << HistoryFailureText(*opened.failure);
        return std::move(opened.value);
    }

    // A separate read-only connection asks the file itself, so the answer does not depend on the
    // store's own methods. The tests close their store before calling it.
    std::int64_t Query(const char* sql) {
        SqliteDatabase db(history, SqliteOpen::ReadOnly);
        return db.QueryInt(sql);
    }

    Folder folder;
    const fs::path history = folder / "котельная 3.history.sqlite";
};

// The merge is there to create a real history with a record in it. The passport then has to come
// back empty and successful, not as a failure over a table that does not exist.
TEST_F(PassportStore, AHistoryWithoutOneHasAnEmptyPassportAndNoTable) {
    auto store = Open(HistoryAccess::Add);
    ASSERT_TRUE(store->Merge(std::vector<HistoryRecord>{Record(2026, 3, 1, 0, 0)}, HistoryRead{}));
    store.reset();
    store = Open(HistoryAccess::Look);
    const HistoryResult<HistoryPassport> passport = store->Passport();
    ASSERT_TRUE(passport);
    EXPECT_TRUE(passport.value.IsEmpty());
    store.reset();
    // Looking made nothing.
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name = 'passport'"), 0);
}

// The second passport sets nothing but one channel name. Comparing it whole proves replacement,
// because a site, device or scale left over from the first one would break the equality.
TEST_F(PassportStore, IsReadBackAsWrittenAndReplacedWhole) {
    auto store = Open(HistoryAccess::Add);
    ASSERT_TRUE(store->Merge(std::vector<HistoryRecord>{Record(2026, 3, 1, 0, 0)}, HistoryRead{}));
    ASSERT_TRUE(store->SetPassport(Boiler()));
    store.reset();

    store = Open(HistoryAccess::Look);
    EXPECT_EQ(store->Passport().value, Boiler());
    store.reset();

    HistoryPassport other;
    other.channels[0].name = "Уровень";
    store = Open(HistoryAccess::Add);
    ASSERT_TRUE(store->SetPassport(other));
    EXPECT_EQ(store->Passport().value, other);
    // The records, the reads and the schema's version are as they were.
    EXPECT_EQ(store->AllRecords().value.size(), 1u);
    // One merge made one read, and the two passport writes must not be logged as reads.
    EXPECT_EQ(store->Reads().value.size(), 1u);
    store.reset();
    EXPECT_EQ(Query("PRAGMA user_version"), kHistorySchemaVersion);
}

// Each value is judged by itself: text that is no number puts the scale back to 1.0, the device
// number 99 becomes 0, and the site beside them is still read.
TEST_F(PassportStore, AValueSpoiltByAnotherProgramLeavesTheByteAsItIs) {
    {
        auto store = Open(HistoryAccess::Add);
        ASSERT_TRUE(store->SetPassport(Boiler()));
    }
    {
        // The store above is closed by the end of its block, so this connection edits a finished
        // file. The table keeps one row for each key, which lets the test spoil two values and
        // leave the rest alone.
        SqliteDatabase db(history, SqliteOpen::ReadWrite);
        db.Execute(
            "UPDATE passport SET value = 'много' WHERE key = 'data0_scale';"
            "UPDATE passport SET value = '99' WHERE key = 'device'");
    }
    auto store = Open(HistoryAccess::Look);
    const HistoryPassport passport = store->Passport().value;
    EXPECT_EQ(passport.channels[0].scale, 1.0);
    EXPECT_EQ(passport.device, 0);
    EXPECT_EQ(passport.site, "Котельная 3");
}

}  // namespace
