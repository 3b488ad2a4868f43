#pragma once
// The bounded event queue between the stream callbacks (producers) and the run thread (the one
// consumer). Producers only try: no lock, no wait, no allocation (a slot is filled by moving the
// event in). The consumer waits on a semaphore, which a producer posts without locking.

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_event.h"

namespace lyrafold {

inline constexpr std::size_t kEventQueueCapacity = 512;

class EventQueue;

// One producer's hold on the queue; the queue is "disconnected" once no producer is left.
class EventProducer {
 public:
  EventProducer() = default;
  explicit EventProducer(std::shared_ptr<EventQueue> queue);
  EventProducer(EventProducer&& other) noexcept = default;
  EventProducer& operator=(EventProducer&& other) noexcept;
  EventProducer(const EventProducer&) = delete;
  EventProducer& operator=(const EventProducer&) = delete;
  ~EventProducer();

  // False when the queue is full; the event is then left with the caller.
  bool try_push(AudioEvent& event) noexcept;
  std::size_t backlog() const noexcept;

 private:
  void release() noexcept;
  std::shared_ptr<EventQueue> queue_;
};

class EventQueue : public std::enable_shared_from_this<EventQueue> {
 public:
  enum class Wait { event, timeout, disconnected };

  static std::shared_ptr<EventQueue> create(std::size_t capacity = kEventQueueCapacity);
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  EventProducer producer() { return EventProducer(shared_from_this()); }

  bool try_push(AudioEvent& event) noexcept;
  // Waits at most `timeout` for the next event and moves it into `out`.
  Wait receive(AudioEvent& out, std::chrono::milliseconds timeout);
  std::size_t size() const noexcept;

 private:
  friend class EventProducer;
  explicit EventQueue(std::size_t capacity);
  bool try_pop(AudioEvent& out) noexcept;

  struct Slot {
    std::atomic<std::size_t> sequence{0};
    AudioEvent event;
  };
  std::vector<Slot> slots_;
  std::size_t mask_;
  std::atomic<std::size_t> head_{0};  // next slot to fill
  std::atomic<std::size_t> tail_{0};  // next slot to read
  std::atomic<int> producers_{0};
  sem_t ready_;
};

}  // namespace lyrafold
