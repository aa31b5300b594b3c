#pragma once

#include <cstdint>

namespace platform {

// Native text fields over the stage. The shell lays one over every shown text-input control
// (input methods, Japanese included, work there and the field keeps the control's maximum
// length); the core says which field takes the typing when a dialog or screen opens one.
class TextInput {
 public:
  virtual ~TextInput() = default;
  // Gives the field over the control `controlUid` the keyboard focus and, on a touch device,
  // asks for the on-screen keyboard. A control that is not shown is ignored.
  virtual void focus(std::uint64_t controlUid) = 0;
};

}  // namespace platform
