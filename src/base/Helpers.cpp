// Paths, folders and files.
#include "base/Helpers.h"

#include <fstream>
#include <iterator>

#include "platform/Codepage.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace pvpad {
namespace {

// Files this long or longer are not a customer name.
constexpr std::streamoff kCustomerNameMaxBytes = 260;
// Base key of the signing application. GetSigningAppFolderFor appends " for " and the customer
// name converted to 8-bit text, so the customer u"Acme" reads this key with " for Acme" added. An
// empty name reads the key exactly as written here.
constexpr const char* kSigningAppKey = "SOFTWARE\\Pennavox\\InkwellSuite";
// Read only by GetDriverDataFolder, for its "IniDir" value.
constexpr const char* kDriverKey = "SOFTWARE\\Pennavox\\Driver";

// Any address inside this library tells dladdr which file we are.
const char kLibraryAnchor = 0;

}  // namespace

std::string AddTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string FolderOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // A slash at index 0 means the parent is the root. Returning "/" here keeps "/x" from giving the
  // empty string, which callers treat as "no folder".
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string GetModuleFolder(const void* addressInModule) {
  // A null address asks for the executable's path rather than a module's.
  const std::string path = addressInModule ? platform::ModulePath(addressInModule) : platform::HostExePath();
  // The "./" fallback keeps the result usable as a relative folder prefix.
  if (path.empty()) return "./";
  return AddTrailingBackslash(FolderOfPath(path));
}

// The anchor's address lies inside this library, so the module found is this library and not the
// host program.
std::string GetLibraryFolder() { return GetModuleFolder(&kLibraryAnchor); }

std::string GetHostExeFolder() { return GetModuleFolder(nullptr); }

std::u16string ReadCustomerNameFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  char buffer[kCustomerNameMaxBytes];
  in.read(buffer, kCustomerNameMaxBytes);
  const std::streamsize got = in.gcount();
  // The read asks for 260 bytes, so got == 260 means the file holds 260 bytes or more and is
  // rejected. A shorter file only sets eof and fail, which are not errors here; only bad counts. A
  // 259-byte file gives 129 code units from its first 258 bytes.
  if (got >= kCustomerNameMaxBytes || in.bad()) return {};
  std::u16string text;
  for (std::streamsize i = 0; i + 1 < got; i += 2)
    text += char16_t(uint8_t(buffer[i]) | (uint16_t(uint8_t(buffer[i + 1])) << 8));
  // A byte-order mark is not part of the name.
  if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
  // The trim drops every code unit up to U+0020, both at the front and at the back.
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  return text.substr(first, last - first);
}

const std::u16string& TCustomerNameCache::Get() {
  // call_once makes concurrent first callers wait for a single read of FPath, and later calls
  // return the cached FName.
  std::call_once(FOnce, [this] { FName = ReadCustomerNameFile(FPath); });
  return FName;
}

std::u16string GetCustomerName() {
  // A static local, built on the first call; its path is fixed from the host folder found at that
  // moment.
  static TCustomerNameCache cache(GetHostExeFolder() + "customer.name");
  return cache.Get();
}

std::string GetSigningAppFolderFor(std::u16string_view customerName) {
  std::string key = kSigningAppKey;
  if (!customerName.empty()) key += " for " + platform::Utf16ToAnsi(customerName);
  const auto installDir = platform::Registry::ReadString(platform::Hive::LocalMachine, key, "InstallDir");
  // InstallDir holds a file path, and its folder is taken. A value without "/" yields "" and falls
  // back to the host folder.
  std::string folder = installDir ? FolderOfPath(*installDir) : std::string();
  if (folder.empty()) folder = GetHostExeFolder();
  return AddTrailingBackslash(folder);
}

std::string GetSigningAppFolder() { return GetSigningAppFolderFor(GetCustomerName()); }

std::string GetDriverDataFolder() {
  std::string folder =
      platform::Registry::ReadString(platform::Hive::LocalMachine, kDriverKey, "IniDir").value_or(std::string());
  if (folder.empty()) {
    const std::string appData = platform::AppDataFolder();
    // With no application data folder, this library's own folder is used.
    folder = appData.empty() ? GetLibraryFolder() : AddTrailingBackslash(appData) + "Pennavox/Driver/";
  }
  // Runs on every call, even when the registry folder is used as it stands.
  platform::CreateFolders(folder);
  return folder;
}

bool ReadFileToAnsiString(const std::string& fileName, std::string& data) {
  data.clear();
  // A folder name returns false, with data already empty.
  if (platform::FolderExists(fileName)) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // data is replaced only after a complete read; on every failure path it stays empty from the
  // clear above.
  data = std::move(content);
  return true;
}

bool WriteAnsiStringToFile(const std::string& fileName, std::string_view data) {
  // trunc discards the old content. Calling close flushes the stream, so the fail check also
  // covers errors raised while flushing.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(data.data(), std::streamsize(data.size()));
  out.close();
  return !out.fail();
}

}  // namespace pvpad
