// A trace of the start-up and shutdown steps for test programs. The engine reports each step of
// its shutdown here; app/engine_objects.inc reports the construction and destruction of every
// static object when the program defines KZ_OBJECT_TRACE before including it. Without a sink
// (every normal program) a step costs one test of a null pointer.
#pragma once

// Set by a test program before the static objects are built (constant-initialised to null).
extern void (*ObjectTraceSink)(const char* step);

inline void ObjectTrace(const char* step) {
  if (ObjectTraceSink) ObjectTraceSink(step);
}

// Reports "+name" when built and "-name" when destroyed; placed right after the object it names,
// so it is built right after it and destroyed right before it.
struct OBJECT_TRACE_MARK {
  explicit OBJECT_TRACE_MARK(const char* constructed, const char* destroyed) : destroyed_(destroyed) {
    ObjectTrace(constructed);
  }
  ~OBJECT_TRACE_MARK() { ObjectTrace(destroyed_); }

 private:
  const char* destroyed_;
};
