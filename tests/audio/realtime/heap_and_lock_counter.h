#pragma once
// Counts heap calls (malloc, calloc, realloc, free, aligned_alloc, posix_memalign, memalign) and
// mutex locks made by the current thread while `counting` is set. Replaces those functions for
// the whole executable: include it in exactly one source file of an executable of its own.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
extern "C" void* __libc_memalign(std::size_t, std::size_t);

namespace heap_counter {

thread_local bool counting = false;
std::atomic<long> allocations{0};  // every heap call, freeing included
std::atomic<long> locks{0};

inline void note_allocation() {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
}

using LockFn = int (*)(pthread_mutex_t*);
inline LockFn next_lock() {
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return fn;
}
inline LockFn next_trylock() {
  static LockFn fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
  return fn;
}

// Resolves the forwarding targets before anything is counted.
inline void prepare() {
  (void)next_lock();
  (void)next_trylock();
}

}  // namespace heap_counter

extern "C" {
void* malloc(std::size_t n) {
  heap_counter::note_allocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  heap_counter::note_allocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  heap_counter::note_allocation();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p) heap_counter::note_allocation();
  __libc_free(p);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  heap_counter::note_allocation();
  return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  heap_counter::note_allocation();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  heap_counter::note_allocation();
  void* p = __libc_memalign(alignment, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (heap_counter::counting) heap_counter::locks.fetch_add(1, std::memory_order_relaxed);
  return heap_counter::next_lock()(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  if (heap_counter::counting) heap_counter::locks.fetch_add(1, std::memory_order_relaxed);
  return heap_counter::next_trylock()(m);
}
}
