#include "TimerMargin.h"

#include <algorithm>

namespace {

// A wake this late meets the precise clock's aim of 0.2 ms without help.
constexpr INT64 kTolerance = 1000;
constexpr INT64 kGuard = 500;
constexpr INT64 kLargestRise = 5000;
constexpr INT64 kLongest = 20000;
constexpr INT64 kQuickFall = 100;
constexpr INT64 kSlowFall = 10;

}  // namespace

void TimerMargin::Record(INT64 pastDeadline) {
    if (pastDeadline > kTolerance) {
        margin_ = std::min({margin_ + pastDeadline + kGuard, margin_ + kLargestRise, kLongest});
        lastNeeded_ = margin_;
    } else {
        margin_ = std::max<INT64>(0, margin_ - (margin_ > lastNeeded_ ? kQuickFall : kSlowFall));
    }
}
