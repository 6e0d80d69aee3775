// The wait of the calculator's tour steps for a column header or the share button to hold
// still before a bubble points at it.
#pragma once

#include "canvas/model/canvas_tool_tour.h"

namespace tavrin {

inline constexpr int kCalculatorAnchorAttempts = 14;
inline constexpr std::chrono::milliseconds kCalculatorAnchorPause{60};

// Found once the anchor has a positive size and its centre moved less than half a pixel over
// 60 ms; not found after 14 attempts or once `alive` turns false.
QCoro::Task<bool> waitForStableTargetRect(TimerFactory &timers, AnchorProbe probe,
                                          std::function<bool()> alive);

} // namespace tavrin
