/*
 * A bounded queue carries AudioEvents from lock-free producers to one waiting consumer. Each slot
 * has a sequence number that says whether it is free for the push at a position or holds an event
 * for the pop at that position. Each EventProducer holds a shared_ptr to the queue and adds itself
 * to producers_ while it lives. Every successful push posts the semaphore once, and receive
 * consumes one post per event. A timed-out wait with no producer left reports disconnected.
 */
#include "audio/event_queue.h"

#include <cerrno>
#include <ctime>
#include <thread>

namespace lyrafold {

// The count rises before this holder can push. release lowers it with release ordering, which
// pairs with the acquire load in receive.
EventProducer::EventProducer(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {
  queue_->producers_.fetch_add(1, std::memory_order_relaxed);
}

EventProducer& EventProducer::operator=(EventProducer&& other) noexcept {
  if (this != &other) {
    // The old queue loses this holder's count before the new queue is taken. The moved-from
    // shared_ptr is left empty, so other's destructor does not count down again.
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

EventProducer::~EventProducer() { release(); }

void EventProducer::release() noexcept {
  if (queue_) queue_->producers_.fetch_sub(1, std::memory_order_release);
  queue_.reset();
}

// A default-constructed or moved-from producer has no queue and refuses every push.
bool EventProducer::try_push(AudioEvent& event) noexcept {
  return queue_ && queue_->try_push(event);
}

std::size_t EventProducer::backlog() const noexcept { return queue_ ? queue_->size() : 0; }

std::shared_ptr<EventQueue> EventQueue::create(std::size_t capacity) {
  // Plain new is used because std::make_shared cannot reach the private constructor.
  return std::shared_ptr<EventQueue>(new EventQueue(capacity));
}

EventQueue::EventQueue(std::size_t capacity) : slots_(capacity), mask_(capacity - 1) {
  // The slot sequence scheme needs a power of two.
  for (std::size_t i = 0; i < capacity; ++i) slots_[i].sequence.store(i, std::memory_order_relaxed);
  ::sem_init(&ready_, 0, 0);
}

EventQueue::~EventQueue() { ::sem_destroy(&ready_); }

// Bounded multi-producer queue with a sequence number per slot: a producer claims a slot by
// advancing head_ only when the slot has been read, so a full queue refuses instead of waiting.
bool EventQueue::try_push(AudioEvent& event) noexcept {
  std::size_t pos = head_.load(std::memory_order_relaxed);
  Slot* slot = nullptr;
  for (;;) {
    slot = &slots_[pos & mask_];
    const std::size_t seq = slot->sequence.load(std::memory_order_acquire);
    // With capacity 4, slot 1 starts at sequence 1. Position 1 sees diff 0, claims the slot and
    // stores 2. One lap later position 5 sees 2 − 5 < 0 (not yet read: full) until the pop stores
    // 5. diff > 0 means another producer already took pos.
    const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
    if (diff == 0) {
      // On failure compare_exchange_weak writes the current head into pos, which may also happen
      // spuriously, so the loop retries from there.
      if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;
    } else {
      pos = head_.load(std::memory_order_relaxed);
    }
  }
  slot->event = std::move(event);
  // The release store publishes the moved event before the sequence. try_pop's acquire load pairs
  // with it.
  slot->sequence.store(pos + 1, std::memory_order_release);
  ::sem_post(&ready_);
  return true;
}

bool EventQueue::try_pop(AudioEvent& out) noexcept {
  const std::size_t pos = tail_.load(std::memory_order_relaxed);
  Slot& slot = slots_[pos & mask_];
  if (slot.sequence.load(std::memory_order_acquire) != pos + 1) return false;
  out = std::move(slot.event);
  tail_.store(pos + 1, std::memory_order_relaxed);
  // pos + capacity frees the slot for the push one lap later.
  slot.sequence.store(pos + mask_ + 1, std::memory_order_release);
  return true;
}

EventQueue::Wait EventQueue::receive(AudioEvent& out, std::chrono::milliseconds timeout) {
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  // For example, now = 5 s + 900,000,000 ns and a timeout of 1250 ms gives ns = 1,150,000,000. The
  // deadline becomes 7 s + 150,000,000 ns.
  const auto ns = deadline.tv_nsec + static_cast<long>(timeout.count() % 1000) * 1'000'000L;
  deadline.tv_sec += static_cast<time_t>(timeout.count() / 1000) + ns / 1'000'000'000L;
  deadline.tv_nsec = ns % 1'000'000'000L;
  for (;;) {
    // The deadline is absolute, so retrying after a signal does not lengthen the wait.
    if (::sem_clockwait(&ready_, CLOCK_MONOTONIC, &deadline) == 0) break;
    if (errno == EINTR) continue;
    return producers_.load(std::memory_order_acquire) == 0 ? Wait::disconnected : Wait::timeout;
  }
  // Posted means a slot is claimed; its producer may still be moving the event in.
  while (!try_pop(out)) std::this_thread::yield();
  return Wait::event;
}

std::size_t EventQueue::size() const noexcept {
  const std::size_t head = head_.load(std::memory_order_relaxed);
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  // head and tail are read at different moments, and tail may already be past the head read. That
  // case reports 0 instead of wrapping.
  return head >= tail ? head - tail : 0;
}

}  // namespace lyrafold
