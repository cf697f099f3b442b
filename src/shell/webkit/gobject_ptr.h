#pragma once
// Ownership of GLib and GObject references.
#include <memory>

#include <glib-object.h>

namespace lumaro::shell::webkit {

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

}  // namespace lumaro::shell::webkit
