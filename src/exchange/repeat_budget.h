#pragma once

#include <cstdint>

// The two repeat budgets of one request. Stage 1 bounds a run of
// consecutive failures before a right head (a right head restores it);
// stage 2 bounds the failures after a right head over the whole request.
class RepeatBudget {
  public:
    enum class Stage { One, Two };

    RepeatBudget(std::int32_t stage1, std::int32_t stage2)
        : full1_(stage1), stage1_(stage1), stage2_(stage2) {}

    // Spends one attempt on a failure of `stage`; false when that stage's
    // budget is used up and the request ends with this failure.
    bool Spend(Stage stage) {
        if (stage == Stage::One) return --stage1_ > 0;
        stage1_ = full1_;
        return --stage2_ > 0;
    }

  private:
    std::int32_t full1_;
    std::int32_t stage1_;
    std::int32_t stage2_;
};
