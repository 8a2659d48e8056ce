// A state block: the values of the masked parts of a device's state, holding references to the
// resources among them. It reaches its device through the shared core, so a block outliving its
// device fails Capture and Apply instead of touching freed memory.
#pragma once

#include "d3d9/d3d9_resources.h"
#include "d3d9/d3d9_state.h"

namespace kzd3d9 {

class DeviceBase;

class StateBlock : public kzplatform::RefCounted<IDirect3DStateBlock9> {
 public:
  explicit StateBlock(DeviceCore* core);
  ~StateBlock() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override { return CoreDevice(core_, device); }
  HRESULT Capture() override;
  HRESULT Apply() override;

  // Copies the masked parts of the device's current state (with references).
  void CaptureFrom(const DeviceState& state);
  void ApplyTo(DeviceBase* device);
  uint32_t Serial() const { return serial_; }

  StateMask mask;
  DeviceState values;

 private:
  void ReleaseValues();
  DeviceCore* const core_;
  const uint32_t serial_;
};

}  // namespace kzd3d9
