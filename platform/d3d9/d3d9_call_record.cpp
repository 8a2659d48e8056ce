// The argument texts of recorded calls ("SetRenderState(137, 1)", "tex3", "null").
#include "d3d9/d3d9_call_record.h"

#include <cstdio>
#include <cstring>

namespace kzd3d9 {

void AppendRecordedCall(D3D9Call&& call);  // d3d9_recording.cpp

// The text opens with the method name and a parenthesis. A call with no arguments ends up as
// Method().
CallRecord::CallRecord(const char* method) {
  call_.method = method;
  call_.text = method;
  call_.text += '(';
}

// The call is appended exactly once, when the object's scope ends. call_ is moved out, so nothing
// may use it afterwards.
CallRecord::~CallRecord() {
  call_.text += ')';
  AppendRecordedCall(std::move(call_));
}

// Every appender calls this before pushing to args. A comma therefore separates arguments but
// never precedes the first one.
void CallRecord::Separator() {
  if (!call_.args.empty()) call_.text += ", ";
}

CallRecord& CallRecord::U(uint64_t value) {
  Separator();
  // Stored as a double, so args loses exactness above 2^53, while the text keeps every digit.
  call_.args.push_back(static_cast<double>(value));
  call_.text += std::to_string(value);
  return *this;
}

CallRecord& CallRecord::I(int64_t value) {
  Separator();
  call_.args.push_back(static_cast<double>(value));
  call_.text += std::to_string(value);
  return *this;
}

CallRecord& CallRecord::F(double value) {
  Separator();
  call_.args.push_back(value);
  char text[32];
  // %g keeps six significant digits: 0.1f prints as 0.1 and 1234567 prints as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  call_.text += text;
  return *this;
}

CallRecord& CallRecord::Hex(uint64_t value) {
  Separator();
  call_.args.push_back(static_cast<double>(value));
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  call_.text += text;
  return *this;
}

CallRecord& CallRecord::Obj(const char* prefix, uint32_t id) {
  Separator();
  call_.args.push_back(static_cast<double>(id));
  // Id 0 still records 0 in args, so args and text stay aligned.
  if (id == 0) {
    call_.text += "null";
  } else {
    call_.text += prefix;
    call_.text += std::to_string(id);
  }
  return *this;
}

CallRecord& CallRecord::Floats(const float* values, int count) {
  for (int i = 0; i < count; ++i) F(values[i]);
  return *this;
}

CallRecord& CallRecord::Bytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Null data copies nothing, but the size is still recorded as the argument.
  if (p) call_.data.insert(call_.data.end(), p, p + size);
  Separator();
  call_.args.push_back(static_cast<double>(size));
  call_.text += std::to_string(size) + " bytes";
  return *this;
}

}  // namespace kzd3d9
