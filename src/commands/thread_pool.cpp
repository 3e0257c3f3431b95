#include "commands/thread_pool.h"

namespace oxle {

ThreadPool::ThreadPool(std::size_t threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

// A thread is woken only for a job that no awake thread will take: a burst of requests wakes
// as many threads as it has jobs (up to the idle ones), not one per job. The wake-up is sent
// after the lock is released, so the woken thread does not block on it at once.
void ThreadPool::submit(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ > waking_ && jobs_.size() > waking_) {
      ++waking_;
      wake = true;
    }
  }
  if (wake) ready_.notify_one();
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) return;
      ++idle_;
      ready_.wait(lock);
      --idle_;
      if (waking_ > 0) --waking_;
      continue;
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    // A job answers its own request; whatever it throws must not end the thread or the process.
    try {
      job();
    } catch (...) {
    }
    job = nullptr;  // its captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace oxle
