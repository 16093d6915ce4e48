/*
 * Passes items to worker threads and delivers the outcomes in the order of submission. One mutex
 * guards the window and its counters, and is released while an item is computed or an outcome
 * delivered.
 */
#include "tools/qxcalc/pipeline.h"

namespace qxcalc {

void Pipeline::submit(Item item) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (window_.size() >= window_limit_) deliver_oldest(lock);
  window_.push_back(Slot{std::move(item), {}, nullptr, false});
  work_ready_.notify_one();
  while (!window_.empty() && window_.front().done) deliver_oldest(lock);
}

void Pipeline::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!window_.empty()) deliver_oldest(lock);
}

void Pipeline::deliver_oldest(std::unique_lock<std::mutex>& lock) {
  completed_.wait(lock, [this] { return window_.front().done; });
  Slot slot = std::move(window_.front());
  window_.pop_front();
  ++delivered_;
  lock.unlock();
  // A worker's exception surfaces here, on the submitting thread, when its item's turn comes.
  if (slot.failure) std::rethrow_exception(slot.failure);
  deliver_(std::move(slot.outcome));
  lock.lock();
}

void Pipeline::serve(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] {
      // Both counters run from the start: with 3 delivered, 2 in the window and 4 started, one
      // item waits, at index 4 - 3 = 1.
      return stopping_ || started_ < delivered_ + window_.size();
    });
    if (stopping_) return;
    // Slots stay where they are while others are added or delivered.
    Slot& slot = window_[started_ - delivered_];
    ++started_;
    lock.unlock();
    try {
      slot.outcome = work_(slot.item, worker);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    slot.item = Item{};
    lock.lock();
    slot.done = true;
    completed_.notify_all();
  }
}

}  // namespace qxcalc
