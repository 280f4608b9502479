// The two repeat budgets of a request, failure by failure.

#include "exchange/repeat_budget.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Stage = RepeatBudget::Stage;

struct BudgetCase {
    const char* name;
    // The budgets count failures allowed in all, not repeats: a stage 1 budget of 5 answers true
    // to four silent attempts and false to the fifth, and a budget of 1 allows no repeat.
    std::int32_t stage1;
    std::int32_t stage2;
    // One Spend call is made for each entry, in this order, and the answers are compared as a
    // whole vector, so goOn needs exactly as many entries.
    std::vector<Stage> failures;
    // Whether another attempt follows each failure.
    std::vector<bool> goOn;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

// In the row with budgets 2 and 3, the stage 2 failure after the first stage 1 failure gives stage
// 1 its two back; only two stage 1 failures in a row then end the request.
const BudgetCase kCases[] = {
    {"SilenceEndsOnTheFifth",
     5,
     10,
     std::vector<Stage>(5, Stage::One),
     {true, true, true, true, false}},
    {"CrcEndsOnTheTenth",
     5,
     10,
     std::vector<Stage>(10, Stage::Two),
     {true, true, true, true, true, true, true, true, true, false}},
    {"OneMeansNoRepeat", 1, 1, {Stage::One}, {false}},
    // A right head restores stage 1; stage 2 is never restored.
    {"RightHeadRestoresStage1",
     2,
     3,
     {Stage::One, Stage::Two, Stage::One, Stage::Two, Stage::One, Stage::One},
     {true, true, true, true, true, false}},
    {"Stage2CountsOverTheRequest", 2, 2, {Stage::Two, Stage::One, Stage::Two}, {true, true, false}},
};

class RepeatBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(RepeatBudgetTest, Spends) {
    const BudgetCase& c = GetParam();
    RepeatBudget budget(c.stage1, c.stage2);
    std::vector<bool> goOn;
    for (const Stage stage : c.failures) goOn.push_back(budget.Spend(stage));
    EXPECT_EQ(goOn, c.goOn);
}

INSTANTIATE_TEST_SUITE_P(Budgets, RepeatBudgetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
