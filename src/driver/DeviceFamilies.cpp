/*
 * Builds and holds one TDeviceFamily for each family id, and maps device kinds and settings
 * strings to those families. Any slot left empty gets a TNoDeviceFamily, whose search makes
 * nothing and whose capture start logs and fails, so a lookup never yields null. The families
 * receive their driver services as lambdas that call back into the driver's pad checks, the
 * identity query, the serial-number filter and the settings setters. The free functions reach the
 * families through the globals: Families throws when they are missing, while the others return a
 * neutral value.
 */
#include "driver/DeviceFamilies.h"

#include <stdexcept>
#include <string_view>

#include "base/Log.h"
#include "capture/SmartSyncThread.h"
#include "devices/display/LcdObjects.h"
#include "devices/hid/HidFamily.h"
#include "devices/serial/SerialFamily.h"
#include "devices/digitizer/DigitizerFamily.h"
#include "devices/digitizer/HidTablet.h"
#include "devices/tablet/WintabFamily.h"
#include "driver/HidV1Keys.h"
#include "driver/PadChoice.h"
#include "driver/PadIdentity.h"
#include "driver/PadSettings.h"
#include "driver/UnhandledMessage.h"
#include "model/PadSerialFilter.h"
#include "model/ParamStr.h"
#include "platform/Codepage.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

// This family stands for unknown or unconfigured kinds: it is never present, makes no search, and
// has nothing to stop.
class TNoDeviceFamily final : public TDeviceFamily {
 public:
  bool Present(const TParamStrParser&, const std::string&) override { return false; }
  std::unique_ptr<TSmartSyncThread> MakeSearch(const TFamilySearchRequest&) override { return nullptr; }
  bool StartCapture(DriverGlobals& /*g*/, const TDeviceParams& params, const TPadDimension& /*dimension*/) override {
    Log("StartRead2: Unknown device kind or device not configured. Settings = " + DeviceParamsToParamStr(params));
    // It installs the same empty display objects that CloseP installs, so no display object from
    // an earlier pad remains in use.
    InstallLCDObjects(nullptr, nullptr);
    return false;
  }
  void StopCapture(DriverGlobals&, int, int32_t, bool) override {}
};

THidFamilyServices DriverHidFamilyServices() {
  THidFamilyServices services;
  services.V1Keys = DriverHidV1KeyServices();
  services.GetDeviceID = [](const TDeviceParams& params) { return GetDeviceID(params); };
  services.IsPadAllowed = [](const TDeviceParams& params) { return IsPadAllowed(params); };
  // A serial number is admitted when no filter exists.
  services.IsSerialAdmitted = [](const std::string& serialNumber) {
    const auto& filter = Globals().globPadSerialFilter;
    return !filter || filter->IsEnabled(serialNumber);
  };
  return services;
}

TSerialFamilyServices DriverSerialFamilyServices() {
  TSerialFamilyServices services;
  services.ShowUnhandledException = [](std::string_view routine, std::string_view message) {
    ShowUnhandledException(routine, message);
  };
  services.SetComPort = [](DriverGlobals& g, uint8_t port) { SetComPort(g, port); };
  services.SetPadTypeText = [](DriverGlobals& g, std::string_view type) { SetPadTypeText(g, type); };
  return services;
}

}  // namespace

TDeviceFamilies::TDeviceFamilies(std::array<std::unique_ptr<TDeviceFamily>, kFamilyIdCount> families)
    : FFamilies(std::move(families)) {
  // After this loop every slot holds a family, so Of can dereference without checking.
  for (auto& family : FFamilies)
    if (!family) family = MakeNoDeviceFamily();
}

// The typed pointers are taken before the moves, so Serial(), Hid() and the other accessors keep
// reaching the concrete objects; a null argument gives a null typed pointer and a NoDevice slot.
TDeviceFamilies::TDeviceFamilies(std::unique_ptr<TSerialFamily> serial, std::unique_ptr<TWintabFamily> wintab,
                                 std::unique_ptr<THidFamily> hid, std::unique_ptr<TDigitizerFamily> digitizer)
    : FSerial(serial.get()), FWintab(wintab.get()), FHid(hid.get()), FDigitizer(digitizer.get()) {
  FFamilies[size_t(TFamilyId::NoDevice)] = MakeNoDeviceFamily();
  FFamilies[size_t(TFamilyId::Serial)] = std::move(serial);
  FFamilies[size_t(TFamilyId::Wintab)] = std::move(wintab);
  FFamilies[size_t(TFamilyId::Hid)] = std::move(hid);
  FFamilies[size_t(TFamilyId::Digitizer)] = std::move(digitizer);
  for (auto& family : FFamilies)
    if (!family) family = MakeNoDeviceFamily();
}

TDeviceFamilies::~TDeviceFamilies() = default;

TDeviceFamily& TDeviceFamilies::Of(TFamilyId id) const {
  const size_t i = size_t(id);
  // An id outside the array falls back to the first slot instead of indexing past the end.
  return *FFamilies[i < FFamilies.size() ? i : 0];
}

TDeviceFamily& TDeviceFamilies::OfKind(int kind) const { return Of(FamilyOfKind(kind)); }

// The Wintab and digitizer families get only the IsPadAllowed check; the serial and HID families
// get their fuller service sets.
std::unique_ptr<TDeviceFamilies> MakeDeviceFamilies() {
  TWintabFamilyServices wintab;
  wintab.IsPadAllowed = [](const TDeviceParams& params) { return IsPadAllowed(params); };
  TDigitizerFamilyServices digitizer;
  digitizer.IsPadAllowed = [](const TDeviceParams& params) { return IsPadAllowed(params); };
  return std::make_unique<TDeviceFamilies>(std::make_unique<TSerialFamily>(DriverSerialFamilyServices()),
                                           std::make_unique<TWintabFamily>(std::move(wintab)),
                                           std::make_unique<THidFamily>(DriverHidFamilyServices()),
                                           std::make_unique<TDigitizerFamily>(std::move(digitizer)));
}

std::unique_ptr<TDeviceFamily> MakeNoDeviceFamily() { return std::make_unique<TNoDeviceFamily>(); }

TFamilyId FamilyOfKind(int kind) {
  const TKindRow* row = ModelRowOfKind(kind);
  // A kind without a model row maps to NoDevice and therefore to the failing family.
  return row ? row->Family : TFamilyId::NoDevice;
}

// Example: a device part of "WinTab..." is lower-cased and gives Wintab, "HID:..." gives Hid, and
// anything else, including a string too short to hold either text, gives Serial.
TFamilyId FamilyOfDevicePart(const std::string& settings) {
  const auto devicePartIs = [&settings](std::string_view text) {
    // The length check comes before substr, which would throw when the offset lies past the end.
    if (settings.size() < kParamStrDevicePart + text.size()) return false;
    return platform::AnsiLowerCase(std::string_view(settings).substr(kParamStrDevicePart, text.size())) == text;
  };
  if (devicePartIs("wintab")) return TFamilyId::Wintab;
  if (devicePartIs("hid:")) return TFamilyId::Hid;
  return TFamilyId::Serial;
}

TDeviceFamilies& Families(DriverGlobals& g) {
  if (!g.globFamilies) throw std::logic_error("the device families do not exist");
  return *g.globFamilies;
}

TDeviceFamily& FamilyOf(DriverGlobals& g, int kind) { return Families(g).OfKind(kind); }

std::string SerialCheckComPort(uint8_t port, platform::Event* stop) {
  const TSerialFamily* serial = Families(Globals()).Serial();
  // Without a serial family the answer is the text "no pad".
  return serial ? serial->CheckComPort(port, stop) : std::string("no pad");
}

void SetHidPenDecryption(DriverGlobals& g, THidPenDecryption* decryption) {
  if (!g.globFamilies) return;
  // Without families or a HID family the decryption is silently not installed.
  if (THidFamily* hid = g.globFamilies->Hid()) hid->SetPenDecryption(decryption);
}

TDigitizerDimension DriverDigitizerDimension() {
  const DriverGlobals* g = InstalledGlobals();
  const TDigitizerFamily* digitizers = g && g->globFamilies ? g->globFamilies->Digitizer() : nullptr;
  // An empty dimension is returned when there are no globals, no digitizer family or no tablet.
  return digitizers && digitizers->Tablet() ? digitizers->Tablet()->Dimension() : TDigitizerDimension{};
}

THidInputFactory* DriverFactory() {
  DriverGlobals* g = InstalledGlobals();
  // Each missing link in the chain yields null rather than throwing, unlike Families.
  if (!g || !g->globFamilies) return nullptr;
  THidFamily* hid = g->globFamilies->Hid();
  return hid ? hid->Factory() : nullptr;
}

}  // namespace pvpad
