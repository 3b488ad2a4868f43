/*
 * Deleters that let unique_ptr release GLib objects, errors, byte buffers and g_malloc memory when
 * they go out of scope.
 */
#pragma once
// Owning pointers for the GLib objects the shell holds.

#include <glib-object.h>

#include <memory>

namespace lyrafold {

struct GObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// Constructing a GObjectPtr adopts a reference the caller already holds; use retain to add one.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference on `object`.
template <class T>
GObjectPtr<T> retain(T* object) {
  // The added reference is what the pointer's unref later balances; null gives an empty pointer.
  if (object != nullptr) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace lyrafold
