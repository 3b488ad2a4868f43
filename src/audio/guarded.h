#pragma once
// A value behind a lock that stays broken for good once a holder ended by an exception.

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace lyrafold {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // Runs `fn(value)` under the lock. Nothing (or false for a void `fn`) when the lock is broken,
  // or when `fn` threw, which breaks it.
  template <class Fn>
  auto with(Fn&& fn) {
    using R = std::invoke_result_t<Fn, T&>;
    std::lock_guard lock(mutex_);
    if constexpr (std::is_void_v<R>) {
      if (broken_) return false;
      try {
        std::forward<Fn>(fn)(value_);
        return true;
      } catch (...) {
        broken_ = true;
        return false;
      }
    } else {
      if (broken_) return std::optional<R>{};
      try {
        return std::optional<R>{std::forward<Fn>(fn)(value_)};
      } catch (...) {
        broken_ = true;
        return std::optional<R>{};
      }
    }
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
  T value_{};
};

}  // namespace lyrafold
