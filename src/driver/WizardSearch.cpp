#include "driver/WizardSearch.h"

#include <utility>

#include "driver/FastPadSearch.h"
#include "platform/WindowThread.h"

namespace pvpad {
namespace {

// An event on the window thread: the search's threads synchronise there
// already; a search with no thread to run reports its finish at once, here.
template <class Fn>
void OnWindowThread(const Fn& fn) {
  platform::RunOnWindowThread(fn);
}

class TWizardFastSearch final : public TWizardSearch {
 public:
  TWizardFastSearch(const TWizardSearchRequest& request, TWizardSearchEvents events)
      : FEvents(std::move(events)), FSearch(true, TSerialPortTypeSet{request.ProlificPorts, request.OtherPorts}) {
    FSearch.OnDeviceFound = [this](const TDeviceParams& params, int32_t code) {
      OnWindowThread([&] {
        if (FEvents.OnDeviceFound) FEvents.OnDeviceFound(params, code);
      });
    };
    FSearch.OnProgress = [this](int32_t max, int32_t position) {
      OnWindowThread([&] {
        if (FEvents.OnProgress) FEvents.OnProgress(max, position);
      });
    };
    FSearch.OnFinish = [this] {
      OnWindowThread([&] {
        if (FEvents.OnFinish) FEvents.OnFinish();
      });
    };
    FSearch.EnableWintabDevices = request.EnableWintab;
    FSearch.EnableTabletPC = request.EnableTabletPC;
    FSearch.Search(request.Kinds);
  }
  // ~TFastPadSearch stops the search and waits for its threads.

 private:
  TWizardSearchEvents FEvents;
  TFastPadSearch FSearch;
};

}  // namespace

std::unique_ptr<TWizardSearch> MakeWizardPadSearch(const TWizardSearchRequest& request, TWizardSearchEvents events) {
  return std::make_unique<TWizardFastSearch>(request, std::move(events));
}

}  // namespace pvpad
