#include "host/main_thread.h"

#include <glib.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace oxle::host {
namespace {

std::thread::id g_main_id;

// Posted work waits in one queue; a single idle source drains it, so a burst of answers costs
// one wake-up of the main loop instead of one each.
std::mutex g_queue_mutex;
std::vector<std::function<void()>> g_queue;

gboolean drain(gpointer) {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(g_queue_mutex);
    batch.swap(g_queue);
  }
  // One failing task must not cost the other tasks of its batch (other requests' answers).
  for (auto& fn : batch) {
    try {
      fn();
    } catch (...) {
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void mark_main_thread() { g_main_id = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == g_main_id; }

void post_to_main(std::function<void()> fn) {
  bool schedule = false;
  {
    std::lock_guard lock(g_queue_mutex);
    schedule = g_queue.empty();
    g_queue.push_back(std::move(fn));
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

void run_on_main_and_wait(const std::function<void()>& fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  post_to_main([&] {
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
  // The waiting thread gets the task's failure back, as if it had run the task itself.
  if (error) std::rethrow_exception(error);
}

}  // namespace oxle::host
