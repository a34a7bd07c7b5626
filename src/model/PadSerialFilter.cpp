/*
 * Decides from the admission list which HID pads the driver accepts. LoadFromFile marks the filter
 * loaded as soon as the path exists. If the load then fails, the list stays empty, and IsEnabled
 * and MayBeEnabled reject every number. Without a file both methods admit every number.
 */
#include "model/PadSerialFilter.h"

#include "base/FileLog.h"
#include "model/PadList.h"
#include "model/ParamStr.h"
#include "platform/Codepage.h"
#include "platform/Paths.h"

namespace pvpad {

bool TPadSerialFilter::LoadFromFile(const std::string& fileName) {
  FFileName = fileName;
  // A folder at that path also counts as present, so the filter is loaded with an unreadable list
  // and admits no pad.
  if (!platform::FileExists(fileName) && !platform::FolderExists(fileName)) return false;
  FLoaded = true;
  TPadList list(fileName);
  if (!list.Load()) {
    GetFileLog().AddLine("TPadSerialFilter.LoadFromFile: " + fileName +
                         " cannot be read or fails its check; no pad is admitted.");
    return false;
  }
  FSerialList = list.Entries();
  return true;
}

bool TPadSerialFilter::IsEnabled(const std::string& serialNumber) const {
  if (!FLoaded) return true;
  for (const std::string& entry : FSerialList)
    if (platform::AnsiSameText(entry, serialNumber)) return true;
  return false;
}

bool TPadSerialFilter::MayBeEnabled(const std::string& settingsSafeNumber) const {
  if (!FLoaded) return true;
  for (const std::string& entry : FSerialList)
    if (platform::AnsiSameText(SettingsSafeUniqueID(entry), settingsSafeNumber)) return true;
  return false;
}

}  // namespace pvpad
