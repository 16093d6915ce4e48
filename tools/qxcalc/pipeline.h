// The worker threads of a run over many symbols, which keep the input's
// order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/qxcalc/symbol_outcome.h"

namespace qxcalc {

// Computes items on worker threads and hands their outcomes to `deliver`,
// on the thread that submits, in the order they were submitted. At most
// `window` items are between submission and delivery, which bounds the
// memory to that many symbols. The work is told which worker computes it
// (0 to workers - 1), for what each worker keeps from item to item.
class Pipeline {
 public:
  using Work = std::function<Computed(Item&, unsigned worker)>;
  using Deliver = std::function<void(Computed&&)>;

  Pipeline(unsigned workers, size_t window, Work work, Deliver deliver)
      : window_limit_(window),
        work_(std::move(work)),
        deliver_(std::move(deliver)) {
    for (unsigned k = 0; k < workers; ++k)
      threads_.emplace_back([this, k] { serve(k); });
  }

  // Items not yet started are dropped; those being computed are finished.
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Queues an item; while the window is full, delivers the oldest as it
  // completes. Delivers whatever has completed in order meanwhile.
  void submit(Item item);

  // Delivers everything submitted.
  void finish();

 private:
  struct Slot {
    Item item;
    Computed outcome;
    std::exception_ptr failure;
    bool done;
  };

  void deliver_oldest(std::unique_lock<std::mutex>& lock);

  void serve(unsigned worker);

  const size_t window_limit_;
  const Work work_;
  const Deliver deliver_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable completed_;
  std::deque<Slot> window_;  // from the oldest undelivered item on
  size_t delivered_ = 0;     // items delivered so far
  size_t started_ = 0;       // items taken by a worker so far
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qxcalc
