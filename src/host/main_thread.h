// Work for the window's thread. Every GTK and WebKit call runs there; other threads post to it.
#pragma once

#include <functional>

namespace oxle::host {

// Marks the calling thread as the main thread. Called once, before the event loop starts.
void mark_main_thread();
bool on_main_thread();

// Runs `fn` on the main thread, soon; returns at once.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and waits for it; what `fn` throws is thrown again here. On the
// main thread itself it runs `fn` at once, so a caller there never waits on its own loop.
void run_on_main_and_wait(const std::function<void()>& fn);

}  // namespace oxle::host
