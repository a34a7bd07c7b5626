#include "frame/IniHashMaker.h"

#include <fstream>

#include "platform/Paths.h"

namespace pvpad {

void TIniHashMakerBase::EnableLog(const std::string& logFile) {
  FLogFile = logFile;
  FLogEnabled = true;
  platform::DeleteFile(logFile);
}

void TIniHashMakerBase::LogData(std::string_view data) const {
  if (!FLogEnabled || !FEnabled || FLogFile.empty()) return;
  // Opened for every call, so the log is complete even if the process dies.
  std::ofstream out(FLogFile, std::ios::binary | std::ios::app);
  if (out) out.write(data.data(), std::streamsize(data.size()));
}

}  // namespace pvpad
