#pragma once
// The engine's clock: the framework's date clock in total seconds (since
// 1904-01-01 00:00:00, local time). Tests pass their own.
#include <functional>

#include "platform/framework/Date.h"

namespace engine {

using Clock = std::function<double()>;

inline Clock SystemClock() {
    return [] { return fw::Date().TotalSeconds(); };
}

} // namespace engine
