#pragma once
// Ownership of GLib and GObject references.
#include <memory>

#include <glib-object.h>

namespace lumaro::window_shell::webkit {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference (for objects whose reference we do not own yet).
template <class T>
GObjectPtr<T> add_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes the floating reference of a new widget, or a new one.
template <class T>
GObjectPtr<T> ref_sink(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

template <class T, void (*Release)(T*)>
struct ReleaseWith {
  void operator()(T* value) const { Release(value); }
};

// Owns one reference to a boxed or reference-counted GLib value, released
// with its own function: BoxedPtr<GBytes, g_bytes_unref>.
template <class T, void (*Release)(T*)>
using BoxedPtr = std::unique_ptr<T, ReleaseWith<T, Release>>;

}  // namespace lumaro::window_shell::webkit
