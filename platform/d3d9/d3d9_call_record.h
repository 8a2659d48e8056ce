// Building the calls the recording device and its resources record (d3d9_test.h gives them to
// tests). A CallRecord collects the arguments and appends the call to the global list when it goes
// out of scope, so a method records with one statement and may return right after.
#pragma once

#include <d3d9_test.h>

#include <cstdint>

namespace kzd3d9 {

class CallRecord {
 public:
  explicit CallRecord(const char* method);
  ~CallRecord();
  CallRecord(const CallRecord&) = delete;
  CallRecord& operator=(const CallRecord&) = delete;
  CallRecord& U(uint64_t value);
  CallRecord& I(int64_t value);
  CallRecord& F(double value);
  CallRecord& Hex(uint64_t value);
  CallRecord& Obj(const char* prefix, uint32_t id);  // id 0 writes "null"
  CallRecord& Floats(const float* values, int count);
  CallRecord& Bytes(const void* data, size_t size);

 private:
  void Separator();
  D3D9Call call_;
};

}  // namespace kzd3d9
