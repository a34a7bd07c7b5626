// First-generation HID pads (kind 6) end to end: the driver loaded as a host
// loads it, the virtual first-generation pad answering its 41-byte commands
// and playing the script as report 02, plain or AES-encrypted under a key
// that reached the driver's keys store by an import file, by getPID or by
// SetAESKey. The frames are worked out here from the script and the rules
// of the report (two points 2 ms apart every 4 ms, time code +2 a point).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HidKeyLines.h"
#include "HidPadHost.h"
#include "platform/PrivateFile.h"
#include "platform/Registry.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kV1RegistryKey = "SOFTWARE\\Pennavox\\Driver";
constexpr const char* kPlainSerial = "V1PLAIN01";    // release 2.00, no key: plain reports
constexpr const char* kSecureSerial = "V1SECURE1";  // release 1.00 with a key
// The secure pad's key as the pads file gives it, and the same bytes.
constexpr const char* kPadKeyHex = "8a1f0c3e5d7b9264f1e0d3c2b5a49786";
const std::string kPadKey("\x8a\x1f\x0c\x3e\x5d\x7b\x92\x64\xf1\xe0\xd3\xc2\xb5\xa4\x97\x86", 16);

const std::vector<TPenEvent> kV1Strokes = {
    {TPenEvent::Down, 0},          {TPenEvent::Move, 0, 300, 200, 80},  {TPenEvent::Move, 9, 350, 260, 120},
    {TPenEvent::Move, 17, 420, 300, 200}, {TPenEvent::Move, 30, 460, 310, 255}, {TPenEvent::Up, 41},
    {TPenEvent::Down, 61},         {TPenEvent::Move, 63, 1400, 600, 90}, {TPenEvent::Move, 75, 1420, 640, 150},
    {TPenEvent::Up, 80},
};
// What the HID frame filter leaves of them: each stroke of four frames or
// more loses its last three at its end.
std::vector<TDataFrameEx> WithoutStrokeEnds(const std::vector<TDataFrameEx>& frames) {
  std::vector<TDataFrameEx> kept;
  for (std::size_t i = 0; i < frames.size();) {
    std::size_t end = i;
    while (end < frames.size() && frames[end].LineNumber == frames[i].LineNumber) ++end;
    const std::size_t n = end - i;
    kept.insert(kept.end(), frames.begin() + std::ptrdiff_t(i), frames.begin() + std::ptrdiff_t(n >= 4 ? end - 3 : end));
    i = end;
  }
  return kept;
}

std::string V1Settings(const std::string& serial) {
  return "000000000000000001HID: vireoGlyph V1 (2A9E/0101/0000/" + serial + ")";
}

std::string PadsText(const std::string& secureKeyHex = kPadKeyHex) {
  return std::string("[hid plain]\nkind = vireoGlyph V1\nserial = ") + kPlainSerial +
         "\nrelease = 0x0200\nscript = strokes.txt\n\n[hid secure]\nkind = vireoGlyph V1\nserial = " + kSecureSerial +
         "\nrelease = 0x0100\nscript = strokes.txt\naeskey = " + secureKeyHex + "\n";
}

class HidFirstGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keys store of the data folder starts empty in every test.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    keyFile_ = std::string(config) + "/Pennavox/Driver/hidkeys.ini";
    fs::remove(keyFile_);
    platform::Registry::WriteDword(platform::Hive::CurrentUser, kV1RegistryKey, "PadIdTimeLimit", 6000);
  }
  void TearDown() override {
    platform::Registry::DeleteValue(platform::Hive::CurrentUser, kV1RegistryKey, "PadIdTimeLimit");
    platform::Registry::DeleteValue(platform::Hive::LocalMachine, kV1RegistryKey, "IniDir");
  }
  std::unique_ptr<THidPadHost> Host(const std::string& pads = PadsText()) {
    auto host = std::make_unique<THidPadHost>(pads, ScriptText(kV1Strokes));
    host->SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH | PVPAD_OPT_PAD_ID_BEEP |
                               PVPAD_OPT_TRANSPARENT_FILTER,
                           0);
    return host;
  }
  // A global import file beside the library with this key for the serial.
  static void GlobalImport(THidPadHost& host, const std::string& serial, const std::string& key) {
    const std::string line = test::OpenSslKeyValue(test::MakeTempFolder("bf"), key);
    std::ofstream(host.Folder() + "/hidkeys.imp") << "[Keys]\r\n" << serial << "=" << line << "\r\n";
  }
  // The frames of a capture once the pad played its script, the driver took
  // every report and `count` frames arrived.
  static std::vector<TDataFrameEx> Capture(THidPadHost& host, const std::string& serial, std::size_t count) {
    EXPECT_TRUE(host.Start(V1Settings(serial)));
    const uint32_t pad = host.Pad(serial);
    EXPECT_TRUE(host.WaitPlayback(pad));
    auto available = host.PadCom<decltype(&GetDataPacketsAvailable)>("GetDataPacketsAvailable");
    const auto until = std::chrono::steady_clock::now() + 10s;
    uint32_t queued = 1;
    while ((queued != 0 || host.FramesEx().size() < count) && std::chrono::steady_clock::now() < until) {
      EXPECT_EQ(available(pad, 0, &queued), 0u);
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(50ms);  // the last report's handler call ends
    EXPECT_TRUE(host.Stop());
    return host.FramesEx();
  }
  static void ExpectFrames(const std::vector<TDataFrameEx>& frames, const std::vector<TDataFrameEx>& expected) {
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Text(frames[i]), Text(expected[i])) << "frame " << i;
  }
  // Every command the pad got, true length and bytes.
  static std::vector<std::vector<uint8_t>> Commands(THidPadHost& host, uint32_t pad) { return host.Commands(pad); }
  // The user presses the pad's button once it got `command` (within 10 s).
  static std::thread PressAfter(THidPadHost& host, const std::string& serial, uint8_t command) {
    return std::thread([&host, serial, command] {
      const uint32_t pad = host.Pad(serial);
      const auto until = std::chrono::steady_clock::now() + 10s;
      while (std::chrono::steady_clock::now() < until) {
        const auto sent = Commands(host, pad);
        if (std::any_of(sent.begin(), sent.end(), [&](const auto& c) { return c.size() > 1 && c[1] == command; })) {
          host.SetValue(pad, PVV_VALUE_PRESS, 0);
          return;
        }
        std::this_thread::sleep_for(10ms);
      }
    });
  }
  std::string KeyFileText() const {
    std::ifstream in(keyFile_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static bool Configure(THidPadHost& host, const std::string& serial) {
    ShortText settings = Short(V1Settings(serial)), reserved = Short("");
    return host.setPadSettings(settings.data(), reserved.data()) != 0;
  }

  std::string keyFile_;
};

TEST_F(HidFirstGeneration, APlainPadsFramesFollowTheScriptIn41ByteCommands) {
  auto host = Host();
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  ASSERT_GT(expected.size(), 20u);
  ExpectFrames(Capture(*host, kPlainSerial, expected.size()), expected);
  const uint32_t pad = host->Pad(kPlainSerial);
  const auto sent = Commands(*host, pad);
  ASSERT_FALSE(sent.empty());
  std::vector<std::pair<int, int>> order;
  for (const auto& c : sent) {
    ASSERT_EQ(c.size(), 41u);
    EXPECT_EQ(c[39], 0xF0);
    EXPECT_EQ(c[40], 0xA5);
    order.emplace_back(c[1], c[2]);
  }
  // The clock, sign mode, the pen echo; stand-by at the stop.
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{12, 0}, {1, 0}, {2, 1}, {1, 1}}));
  const auto lines = host->LogLines();
  EXPECT_TRUE(Logged(lines, "THidInputVGV1.SetMode: encryption keys count = 0"));
  EXPECT_TRUE(Logged(lines, "THIDInputVG.ParseClockReportNoCheck: date/time = "));
}

TEST_F(HidFirstGeneration, TheHidFilterDropsTheLastThreeFramesOfEachStroke) {
  auto host = Host();
  host->SetDriverOptions(PVPAD_OPT_IMAGE_INK_ONLY | PVPAD_OPT_NO_PAD_SEARCH, 0);
  const std::vector<TDataFrameEx> expected = WithoutStrokeEnds(V1Frames(kV1Strokes));
  ExpectFrames(Capture(*host, kPlainSerial, expected.size()), expected);
}

TEST_F(HidFirstGeneration, AKeyFromAGlobalImportDecryptsTheReports) {
  auto host = Host();
  GlobalImport(*host, kSecureSerial, kPadKey);
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  ExpectFrames(Capture(*host, kSecureSerial, expected.size()), expected);
  EXPECT_NE(KeyFileText().find(std::string(kSecureSerial) + "="), std::string::npos) << "merged into the key file";
  const auto lines = host->LogLines();
  EXPECT_TRUE(Logged(lines, "THidInputVGV1.SetMode: encryption keys count = 1"));
  EXPECT_FALSE(Logged(lines, "THidInputVGV1.ParseReport02: Data decryption error."));
  // The pad data file holds the reports as they came: encrypted, ID 2.
  const auto padData = TInstalledLibrary::ReadLog(host->PadDataFile());
  EXPECT_TRUE(Logged(padData, ": 02 00 ")) << "the first report 02";
}

TEST_F(HidFirstGeneration, AWrongOrMissingKeyGivesNoFrames) {
  {
    // A stored key that is not the pad's: the capture runs, every report is dropped.
    auto host = Host();
    GlobalImport(*host, kSecureSerial, std::string(16, '\x42'));
    EXPECT_TRUE(Capture(*host, kSecureSerial, 0).empty());
    EXPECT_TRUE(Logged(host->LogLines(), "THidInputVGV1.ParseReport02: Data decryption error."));
  }
  fs::remove(keyFile_);
  {
    // No key: a pad before release 2.00 refuses the start; from 2.00 on an
    // encrypting pad starts but its reports cannot be read.
    auto host = Host(PadsText() + "\n[hid newer]\nkind = vireoGlyph V1\nserial = V1NEWER01\nrelease = 0x0200\n"
                                  "script = strokes.txt\naeskey = " + std::string(kPadKeyHex) + "\n");
    EXPECT_FALSE(host->Start(V1Settings(kSecureSerial)));
    EXPECT_EQ(host->GetPVPadError(), 1);
    EXPECT_TRUE(Logged(host->LogLines(), "THidInputVGV1.SetMode: encryption key not defined."));
    EXPECT_TRUE(Capture(*host, "V1NEWER01", 0).empty());
    EXPECT_TRUE(Logged(host->LogLines(), "THidInputVGV1.ParseReport02: no encryption keys provided."));
  }
}

TEST_F(HidFirstGeneration, GetPidStoresTheKeyThePadConfirmsOnAPress) {
  auto host = Host();
  auto getPID = host->Function<decltype(&::getPID)>("getPID");
  ASSERT_TRUE(Configure(*host, kSecureSerial));
  std::thread user = PressAfter(*host, kSecureSerial, 7);
  PIDType pid{};
  ShortText reserved = Short("");
  EXPECT_NE(getPID(&pid, reserved.data()), 0);
  user.join();
  EXPECT_NE(KeyFileText().find(std::string(kSecureSerial) + "="), std::string::npos);
  // The exchange's capture was stopped: stand-by after the sync.
  auto sent = Commands(*host, host->Pad(kSecureSerial));
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(std::make_pair(int(sent.back()[1]), int(sent.back()[2])), std::make_pair(1, 1));
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const auto& c) { return c[1] == 7; }));
  EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), [](const auto& c) { return c[1] == 1 && c[2] == 0; }))
      << "no sign mode during the exchange";
  const auto lines = host->LogLines();
  EXPECT_TRUE(Logged(lines, "THidInputVGV1.ParseReport: AES key received. Length = 16"));
  EXPECT_TRUE(Logged(lines, "MessageBeep: information."));
  // The key never reaches a log, not even the pad data file's copy of answer 7.
  const auto padData = TInstalledLibrary::ReadLog(host->PadDataFile());
  EXPECT_TRUE(Logged(padData, "Command = 7, CmdParam = 1"));
  const std::string keyText = test::UpperHex(kPadKey).substr(0, 8);
  const std::string spaced = keyText.substr(0, 2) + " " + keyText.substr(2, 2) + " " + keyText.substr(4, 2);
  for (const auto* log : {&lines, &padData}) {
    for (const std::string& l : *log) {
      EXPECT_EQ(l.find(spaced), std::string::npos) << l;
      EXPECT_EQ(l.find(keyText), std::string::npos) << l;
    }
  }
  // The stored key reads the pad's next signature.
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  ExpectFrames(Capture(*host, kSecureSerial, expected.size()), expected);
}

TEST_F(HidFirstGeneration, GetPidWithoutAPressEndsAtTheTimeLimit) {
  platform::Registry::WriteDword(platform::Hive::CurrentUser, kV1RegistryKey, "PadIdTimeLimit", 1500);
  auto host = Host();
  auto getPID = host->Function<decltype(&::getPID)>("getPID");
  ASSERT_TRUE(Configure(*host, kSecureSerial));
  PIDType pid{};
  ShortText reserved = Short("");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(getPID(&pid, reserved.data()), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1400ms);
  EXPECT_EQ(KeyFileText().find(kSecureSerial), std::string::npos);
  const auto sent = Commands(*host, host->Pad(kSecureSerial));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(std::make_pair(int(sent.back()[1]), int(sent.back()[2])), std::make_pair(1, 1)) << "the capture stopped";
}

TEST_F(HidFirstGeneration, SetAesKeyGivesThePadAndTheStoreTheKey) {
  auto host = Host();
  auto setAESKey = host->Function<decltype(&::SetAESKey)>("SetAESKey");
  ASSERT_TRUE(Configure(*host, kPlainSerial));
  const uint32_t pad = host->Pad(kPlainSerial);
  const std::string key = "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef\x11\x22\x33\x44\x55\x66"
                          "\x77\x88";
  EXPECT_EQ(setAESKey(key.data(), 20), 0);
  EXPECT_TRUE(Commands(*host, pad).empty()) << "a 20-byte key opens no pad";
  std::thread user = PressAfter(*host, kPlainSerial, 6);
  EXPECT_NE(setAESKey(key.data(), 24), 0);
  user.join();
  EXPECT_EQ(host->Data(pad, PVV_DATA_AES_KEY), std::vector<uint8_t>(key.begin(), key.end()));
  const auto sent = Commands(*host, pad);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2][1], 6);
  EXPECT_EQ(sent[sent.size() - 2][5], 24);
  EXPECT_EQ(std::make_pair(int(sent.back()[1]), int(sent.back()[2])), std::make_pair(1, 1));
  EXPECT_NE(KeyFileText().find(std::string(kPlainSerial) + "="), std::string::npos);
  // The pad now encrypts, the driver reads it with the stored key.
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  ExpectFrames(Capture(*host, kPlainSerial, expected.size()), expected);
  EXPECT_TRUE(Logged(host->LogLines(), "THidInputVGV1.SetMode: encryption keys count = 1"));
}

// Another program holds the key file's lock: SetAESKey gives up within the
// lock's wait and sends the pad nothing, which goes on with its old key;
// with the lock free the pad and the store get the key.
TEST_F(HidFirstGeneration, SetAesKeyWithTheKeyFileLockedElsewhereSendsNothing) {
  auto host = Host();
  auto setAESKey = host->Function<decltype(&::SetAESKey)>("SetAESKey");
  ASSERT_TRUE(Configure(*host, kPlainSerial));
  const uint32_t pad = host->Pad(kPlainSerial);
  const std::string key = "\x10\x32\x54\x76\x98\xba\xdc\xfe\x01\x23\x45\x67\x89\xab\xcd\xef\x11\x22\x33\x44\x55\x66"
                          "\x77\x88";
  const std::vector<uint8_t> keyBefore = host->Data(pad, PVV_DATA_AES_KEY);
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  const std::string lock = keyFile_ + ".lock";
  fs::create_directories(fs::path(keyFile_).parent_path());
  {
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      // A group of its own, so that the sleep flock starts ends with it.
      setpgid(0, 0);
      execlp("flock", "flock", lock.c_str(), "sleep", "100", static_cast<char*>(nullptr));
      _exit(127);
    }
    struct TReap {
      pid_t group;
      ~TReap() {
        kill(-group, SIGKILL);
        int status = 0;
        waitpid(group, &status, 0);
      }
    } reap{holder};
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until && platform::FileLock(lock, 0).Held())
      std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(platform::FileLock(lock, 0).Held()) << "the other program holds the lock";
    const size_t before = Commands(*host, pad).size();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(setAESKey(key.data(), 24), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);
    const auto sent = Commands(*host, pad);
    for (size_t i = before; i < sent.size(); ++i) EXPECT_NE(sent[i].size() > 1 ? sent[i][1] : 0, 6) << "a key went out";
    EXPECT_EQ(host->Data(pad, PVV_DATA_AES_KEY), keyBefore);
    EXPECT_TRUE(Logged(host->LogLines(), "SetAESKey: the key file is locked by another program; nothing written."));
    ExpectFrames(Capture(*host, kPlainSerial, expected.size()), expected);
  }
  std::thread user = PressAfter(*host, kPlainSerial, 6);
  EXPECT_NE(setAESKey(key.data(), 24), 0);
  user.join();
  EXPECT_EQ(host->Data(pad, PVV_DATA_AES_KEY), std::vector<uint8_t>(key.begin(), key.end()));
  EXPECT_NE(KeyFileText().find(std::string(kPlainSerial) + "="), std::string::npos);
  ExpectFrames(Capture(*host, kPlainSerial, expected.size()), expected);
}

// Only 41-byte commands with the marker reach the pad: the driver's clock
// read is answered in the pad's layout, the 65-byte command of the later
// generations and a 41-byte one without the marker go unanswered.
TEST_F(HidFirstGeneration, ThePadIgnoresCommandsNotFramedAsItsOwn) {
  auto host = Host();
  ASSERT_TRUE(Configure(*host, kPlainSerial));
  const uint32_t pad = host->Pad(kPlainSerial);
  ASSERT_EQ(host->PadCom<decltype(&PvVirtualSetClock)>("PvVirtualSetClock")(pad, 850745159, 0), 0u);
  PVSystemTime time{};
  ASSERT_NE(host->GetDeviceClock(&time), 0);
  EXPECT_EQ(std::vector<int>({time.wYear, time.wMonth, time.wDay, time.wDayOfWeek, time.wHour, time.wMinute,
                              time.wSecond}),
            std::vector<int>({2026, 12, 16, 3, 14, 5, 59}));
  auto setFeature = host->PadCom<decltype(&SetFeature)>("SetFeature");
  auto getFeature = host->PadCom<decltype(&GetFeature)>("GetFeature");
  uint8_t later[65] = {0, 16};
  uint8_t unmarked[41] = {0, 16};
  for (auto [data, length] : {std::pair<uint8_t*, uint32_t>{later, 65}, {unmarked, 41}}) {
    uint32_t reply = 0;
    ASSERT_EQ(setFeature(pad, 0, data, length, &reply), 0u);
    std::this_thread::sleep_for(20ms);
    uint8_t answer[65] = {};
    ASSERT_EQ(getFeature(pad, 0, answer, sizeof answer, &reply), 0u);
    EXPECT_EQ(reply, 0u) << length << " bytes: no answer";
  }
  const auto sent = Commands(*host, pad);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2].size(), 65u) << "recorded at its true length";
  EXPECT_EQ(sent.back().size(), 41u);
}

// The pad gets no key the store cannot keep, and an exchange whose key was
// not stored is no success: a pad encrypting under a lost key is unreadable.
TEST_F(HidFirstGeneration, SetAesKeyAndGetPidFailWhenTheStoreCannotTakeTheKey) {
  const std::string notAFolder = test::MakeTempFolder("inidir") + "/file";
  std::ofstream(notAFolder) << "x";
  platform::Registry::WriteString(platform::Hive::LocalMachine, kV1RegistryKey, "IniDir", notAFolder);
  auto host = Host();
  auto setAESKey = host->Function<decltype(&::SetAESKey)>("SetAESKey");
  auto getPID = host->Function<decltype(&::getPID)>("getPID");
  ASSERT_TRUE(Configure(*host, kPlainSerial));
  const uint32_t plain = host->Pad(kPlainSerial);
  const std::string key(16, '\x5A');
  std::thread user = PressAfter(*host, kPlainSerial, 6);
  EXPECT_EQ(setAESKey(key.data(), 16), 0);
  user.join();
  EXPECT_TRUE(host->Data(plain, PVV_DATA_AES_KEY).empty()) << "the pad's key is unchanged";
  EXPECT_TRUE(Logged(host->LogLines(), "SetAESKey: the key cannot be stored for this pad; nothing written."));

  ASSERT_TRUE(Configure(*host, kSecureSerial));
  std::thread presser = PressAfter(*host, kSecureSerial, 7);
  PIDType pid{};
  ShortText reserved = Short("");
  EXPECT_EQ(getPID(&pid, reserved.data()), 0);
  presser.join();
  const auto lines = host->LogLines();
  EXPECT_TRUE(Logged(lines, "TPIDTakerHID.Execute: key confirmed, but it could not be stored."));
  EXPECT_FALSE(Logged(lines, "TPIDTakerHID.Execute: key confirmed and stored."));
}

TEST_F(HidFirstGeneration, AnImportedKeyReachesAPadAlreadyRead) {
  auto host = Host();
  GlobalImport(*host, kSecureSerial, kPadKey);
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  ExpectFrames(Capture(*host, kSecureSerial, expected.size()), expected);
  // The pad gets another key, and the newer global import file brings it.
  const std::string next("\x01\x23\x45\x67\x89\xab\xcd\xef\xfe\xdc\xba\x98\x76\x54\x32\x10", 16);
  host->SetData(host->Pad(kSecureSerial), PVV_DATA_AES_KEY, std::vector<uint8_t>(next.begin(), next.end()));
  GlobalImport(*host, kSecureSerial, next);
  fs::last_write_time(host->Folder() + "/hidkeys.imp", fs::file_time_type::clock::now() + std::chrono::minutes(5));
  ExpectFrames(Capture(*host, kSecureSerial, expected.size()), expected);
  EXPECT_FALSE(Logged(host->LogLines(), "THIDKeysStorage.ImportKeys: global import file already processed."));
}

// A second program holds the key file's lock and hangs: a start with nothing
// to merge does not wait for it, one with an import file waits 5 s at most.
TEST_F(HidFirstGeneration, AHeldKeyFileLockStallsNoStart) {
  auto host = Host();
  const std::string lock = keyFile_ + ".lock";
  fs::create_directories(fs::path(keyFile_).parent_path());
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // A group of its own, so that the sleep flock starts (which holds the
    // lock and the test's output) ends with it.
    setpgid(0, 0);
    execlp("flock", "flock", lock.c_str(), "sleep", "100", static_cast<char*>(nullptr));
    _exit(127);
  }
  struct TReap {
    pid_t group;
    ~TReap() {
      kill(-group, SIGKILL);
      int status = 0;
      waitpid(group, &status, 0);
    }
  } reap{holder};
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until && platform::FileLock(lock, 0).Held())
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(platform::FileLock(lock, 0).Held()) << "the other program holds the lock";
  const std::vector<TDataFrameEx> expected = V1Frames(kV1Strokes);
  ExpectFrames(Capture(*host, kPlainSerial, expected.size()), expected);
  std::ofstream(fs::path(keyFile_).parent_path() / "hidkeys.imp") << "[Keys]\r\nX=00\r\n";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(host->Start(V1Settings(kPlainSerial)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  EXPECT_TRUE(host->Stop());
  EXPECT_TRUE(Logged(host->LogLines(),
                     "THIDKeysStorage.ImportKeys: the key file is locked by another program; merge skipped."));
  fs::remove(fs::path(keyFile_).parent_path() / "hidkeys.imp");
}

}  // namespace
}  // namespace pvpad::e2e
