/*
 * Reads the steady clock as seconds since its epoch, and wraps that reading as the default
 * MediaClock.
 */
#include "platform/display/MediaClock.h"

#include <chrono>

namespace quill {

double mediaTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

MediaClock systemMediaClock() {
    return [] { return mediaTime(); };
}

}  // namespace quill
