#pragma once
// The monotonic media clock: seconds since an arbitrary start, never going back, unaffected by
// changes of the wall clock. Frame times, fades and pacing are all measured on it.

#include <functional>

namespace quill {

// Seconds on the process's monotonic clock.
double mediaTime();

// A source of media-clock time; tests hand the engine a function over a synthetic timeline.
using MediaClock = std::function<double()>;

// The real clock as a MediaClock.
MediaClock systemMediaClock();

}  // namespace quill
