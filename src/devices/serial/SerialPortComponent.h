#pragma once
// The serial port component the driver's serial code holds (globComm and each
// identification port): the platform's port.
#include "platform/SerialPort.h"

namespace pvpad {

class TSerialPort final : public platform::SerialPort {};

}  // namespace pvpad
