#pragma once
// The serial pad's wrapper, the one owner of the capture port: it hands
// received data to the capture parser and turns ring indicator and carrier
// detect into the pad's two buttons of the shared capture object.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace pvpad {

struct DriverGlobals;
class TCaptureShared;
class TSerialPort;
class TSerialReceiveParser;

class TWrapper {
 public:
  // On the driver's globals (start-up passes Globals()) and the shared
  // capture object, which outlives the wrapper.
  TWrapper(DriverGlobals& g, TCaptureShared& shared);
  // Closes the port first: its receive thread calls into everything else.
  ~TWrapper();
  TWrapper(const TWrapper&) = delete;
  TWrapper& operator=(const TWrapper&) = delete;

  // Runs on the port's receive thread with the size of every chunk (the
  // end-of-signing detector's data count).
  void SetOnDataReceived(std::function<void(size_t)> onData);

  TSerialPort& Comm() { return *FComm; }
  TSerialReceiveParser& ReceiveParser() { return *FParser; }

  // The port's events (receive thread).
  void VaComm1RxChar(std::string_view text);
  void OnModemChange(uint32_t status, uint32_t changed);

 private:
  DriverGlobals& G;
  TCaptureShared& FShared;
  std::mutex FDataLock;  // guards FOnData
  std::function<void(size_t)> FOnData;
  std::unique_ptr<TSerialReceiveParser> FParser;
  std::unique_ptr<TSerialPort> FComm;  // made last, freed first: its thread uses the rest
};

}  // namespace pvpad
