// The port layer on the test's own pseudo-terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "SerialTestSupport.h"
#include "TestEnvironment.h"
#include "capture/ButtonHandler.h"
#include "devices/serial/PortProbe.h"
#include "devices/serial/ReceiveParser.h"
#include "devices/serial/SerialPortComponent.h"
#include "capture/CaptureShared.h"
#include "devices/serial/Wrapper.h"
#include "platform/testing/ScriptedModemLines.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "state/DriverGlobals.h"

namespace pvpad {
namespace {

using platform::Hive;
using platform::Registry;
using test::Pty;

// The per-user value of a COM name wins over the machine's, and the machine's is used when the
// user has none. Reverse lookup searches the same registry values. With the fixed rule on, each
// device prefix covers 32 numbers: 1..32 map to ttyS0..31, 33..64 to ttyUSB0..31 and 65..96 to
// ttyACM0..31.
TEST(ComPortMapping, RegistryFirstThenTheFixedRule) {
  const auto key = platform::kPortsKey;
  // The test runs start with the fixed rule off.
  EXPECT_FALSE(platform::FixedPortRuleEnabled());
  // With the rule off and no registry value, a number has no path at all.
  EXPECT_FALSE(platform::ComPortPath(1));
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, key, "COM5", "/dev/machine5"));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, key, "COM5", "/dev/user5"));
  ASSERT_TRUE(Registry::WriteString(Hive::LocalMachine, key, "COM6", "/dev/machine6"));
  // COM5 is set in both hives, so the CurrentUser value shadows the LocalMachine one.
  EXPECT_EQ(platform::ComPortPath(5), "/dev/user5");
  EXPECT_EQ(platform::ComPortPath(6), "/dev/machine6");
  EXPECT_EQ(platform::ComNumberOfPath("/dev/machine6"), 6);
  // The rule switched on for the table below; paths are only computed, never opened.
  ASSERT_TRUE(Registry::WriteDword(Hive::LocalMachine, key, "FixedRule", 1));
  // The numbers are offset by prefix. For example, 64 lies in the ttyUSB range starting at 33, so
  // it maps to ttyUSB(64 - 33) = ttyUSB31. ComNumberOfPath inverts each entry exactly.
  const std::pair<int, const char*> table[] = {{1, "/dev/ttyS0"},    {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"},
                                               {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {96, "/dev/ttyACM31"}};
  for (auto [n, path] : table) {
    EXPECT_EQ(platform::ComPortPath(n), path) << n;
    EXPECT_EQ(platform::ComNumberOfPath(path), n) << path;
  }
  // 0 lies below ttyS0 and 97 above ttyACM31. ttyUSB32 would need number 65, which already belongs
  // to ttyACM0, so it has no number and gives 0.
  EXPECT_FALSE(platform::ComPortPath(97));
  EXPECT_FALSE(platform::ComPortPath(0));
  EXPECT_EQ(platform::ComNumberOfPath("/dev/ttyUSB32"), 0);
  // Writing 0 instead of deleting the value is what turns the rule off. With neither hive holding
  // a value the rule is on, as the first case of the next test shows.
  ASSERT_TRUE(Registry::WriteDword(Hive::LocalMachine, key, "FixedRule", 0));
  // Removes the three mappings so later tests see no COM5 or COM6.
  for (auto [hive, name] : {std::pair{Hive::CurrentUser, "COM5"}, {Hive::LocalMachine, "COM5"}, {Hive::LocalMachine, "COM6"}})
    Registry::DeleteValue(hive, key, name);
  EXPECT_FALSE(platform::FixedPortRuleEnabled());
}

// The user's value may switch the rule off for themselves, never back on
// against the machine's.
TEST(ComPortMapping, TheUsersFixedRuleOnlyNarrowsTheMachines) {
  // The rule is on unless either hive holds 0. A missing value counts as on, and a nonzero user
  // value, such as 7, cannot override a machine 0. After the loop the user value is removed and
  // the machine's is set to 0, leaving the rule off for later tests.
  const auto key = platform::kPortsKey;
  // An empty optional means the value is absent from that hive.
  struct Case {
    std::optional<uint32_t> machine, user;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true}, {std::nullopt, 0, false}, {std::nullopt, 1, true},
      {0, std::nullopt, false},           {0, 1, false},            {0, 7, false},
      {1, std::nullopt, true},            {1, 0, false},            {1, 1, true},
  };
  // An ASSERT inside this lambda only returns from the lambda, so a failed write does not stop the
  // loop.
  auto set = [&](Hive hive, std::optional<uint32_t> v) {
    if (v)
      ASSERT_TRUE(Registry::WriteDword(hive, key, "FixedRule", *v));
    else
      Registry::DeleteValue(hive, key, "FixedRule");
  };
  for (const Case& c : cases) {
    set(Hive::LocalMachine, c.machine);
    set(Hive::CurrentUser, c.user);
    // The label names the failing row, for example "machine 0, user -".
    const std::string name = "machine " + (c.machine ? std::to_string(*c.machine) : "-") + ", user " +
                             (c.user ? std::to_string(*c.user) : "-");
    EXPECT_EQ(platform::FixedPortRuleEnabled(), c.enabled) << name;
    // Number 33 has a path, and ttyUSB0 has a number, only while the rule is on.
    EXPECT_EQ(platform::ComPortPath(33).has_value(), c.enabled) << name;
    EXPECT_EQ(platform::ComNumberOfPath("/dev/ttyUSB0"), c.enabled ? 33 : 0) << name;
  }
  set(Hive::CurrentUser, std::nullopt);
  set(Hive::LocalMachine, 0);
}

TEST(ComPortMapping, NamesAsTheLogShowsThem) {
  EXPECT_EQ(platform::ComPortName(9), "COM9");
  EXPECT_EQ(platform::ComPortName(10), "\\\\.\\COM10");
}

// Collects what a receive handler delivers. `got` is set after each chunk, and `bytes` is guarded
// by `lock`.
struct Received {
  std::mutex lock;
  std::string bytes;
  platform::Event got{false, false};
  // Waits until at least `size` bytes came.
  bool WaitFor(size_t size) {
    for (;;) {
      {
        std::scoped_lock hold(lock);
        if (bytes.size() >= size) return true;
      }
      // A wake-up only means some bytes came, so the size is checked again. Five seconds without a
      // wake-up gives false.
      if (!got.Wait(5000)) return false;
    }
  }
};

// Whether the tty is in exclusive mode, asked as the test's own user: an open
// that the mode refuses (not root), or the mode itself (root gets past it).
bool IsExclusive(const std::string& path) {
  // The tty is opened non-blocking and without becoming the test's controlling terminal. EBUSY
  // counts as exclusive, and any other open failure counts as not exclusive.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  const bool asked = ioctl(fd, TIOCGEXCL, &exclusive) == 0;
  close(fd);
  return !asked || exclusive != 0;
}

// Every way the port is let go leaves it usable for the next open, while the
// pseudo-terminal's other end stays open as a virtual pad's does.
TEST(SerialPort, ClosingClearsTheExclusiveMode) {
  // The Pty maps its slave to COM213 until it is destroyed.
  Pty pty(213);
  ASSERT_TRUE(pty.Ok());
  ASSERT_FALSE(IsExclusive(pty.SlavePath()));
  // Two rounds show that a successful probe drops its descriptor without leaving the mode behind.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(platform::CanOpenPortPath(pty.SlavePath())) << round;
    EXPECT_FALSE(IsExclusive(pty.SlavePath())) << "after the probe, round " << round;
  }
  platform::SerialPort port;
  port.SetPortNumber(213);
  // Two Open/Close rounds check that every Close clears the mode, not just the first.
  for (int round = 0; round < 2; ++round) {
    ASSERT_NO_THROW(port.Open()) << round;
    EXPECT_TRUE(IsExclusive(pty.SlavePath())) << "while held, round " << round;
    // The probe fails because the port holds the tty exclusively.
    EXPECT_FALSE(platform::CanOpenPortPath(pty.SlavePath()));
    EXPECT_TRUE(IsExclusive(pty.SlavePath())) << "a failed probe keeps the holder's mode";
    port.Close();
    EXPECT_FALSE(IsExclusive(pty.SlavePath())) << "after Close, round " << round;
  }
  {
    // The object is only destroyed, never closed, so the destructor must release the mode.
    platform::SerialPort scoped;
    scoped.SetPortNumber(213);
    scoped.Open();
  }
  EXPECT_FALSE(IsExclusive(pty.SlavePath())) << "after the destructor";
  EXPECT_TRUE(platform::CanOpenPortPath(pty.SlavePath()));
}

// A handler that closes its own port (and, in the second case, opens it again
// at once) leaves a port that opens and receives again.
TEST(SerialPort, ClosedFromItsReceiveThreadItOpensAgain) {
  // Each pass runs with a fresh Pty and port, so the two cases do not share state.
  for (const bool reopenInHandler : {false, true}) {
    SCOPED_TRACE(reopenInHandler ? "reopened in the handler" : "reopened by the test");
    Pty pty(215);
    ASSERT_TRUE(pty.Ok());
    Received rx;
    platform::SerialPort port;
    port.SetPortNumber(215);
    std::atomic<int> calls{0};
    std::atomic<bool> reopened{false};
    platform::Event firstHandled{true, false};
    port.SetReceiveHandler([&](std::string_view chunk) {
      {
        std::scoped_lock hold(rx.lock);
        rx.bytes.append(chunk);
      }
      // Only the first chunk triggers the Close. Later chunks just append and signal.
      if (calls++ == 0) {
        port.Close();
        if (reopenInHandler) {
          try {
            port.Open();
            reopened = true;
          } catch (const platform::SerialPortError&) {
          }
        }
        firstHandled.Set();
      }
      rx.got.Set();
    });
    ASSERT_NO_THROW(port.Open());
    pty.Send("first");
    ASSERT_TRUE(firstHandled.Wait(5000));
    // When the handler does not reopen, the port must be fully released: not open, not exclusive,
    // and openable by a probe.
    if (!reopenInHandler) {
      EXPECT_FALSE(port.IsOpen());
      EXPECT_FALSE(IsExclusive(pty.SlavePath()));
      EXPECT_TRUE(platform::CanOpenPortPath(pty.SlavePath())) << "the descriptor is gone";
      ASSERT_NO_THROW(port.Open());
    } else {
      EXPECT_TRUE(reopened.load());
    }
    ASSERT_TRUE(port.IsOpen());
    pty.Send("second");
    // 11 bytes is "first" (5) plus "second" (6). Waiting for all of them shows the receive thread
    // runs again after the reopen.
    ASSERT_TRUE(rx.WaitFor(11));
    // Output after the reopen must still reach the master side.
    EXPECT_TRUE(port.Write("out"));
    EXPECT_EQ(pty.Drain(), "out");
    port.Close();
    EXPECT_FALSE(IsExclusive(pty.SlavePath()));
    std::scoped_lock hold(rx.lock);
    EXPECT_EQ(rx.bytes, "firstsecond");
  }
}

// Flush waits for what was written and discards nothing of it.
TEST(SerialPort, FlushKeepsWhatWasWritten) {
  Pty pty(217);
  ASSERT_TRUE(pty.Ok());
  platform::SerialPort port;
  port.SetPortNumber(217);
  // Flush on a port that is not open returns false.
  EXPECT_FALSE(port.Flush()) << "not open";
  ASSERT_NO_THROW(port.Open());
  std::string sent;
  // Twenty blocks of 100 bytes, 'A' through 'T', make 2000 bytes. A Flush after each Write must
  // discard none of them, so Drain sees them all in order.
  for (int round = 0; round < 20; ++round) {
    const std::string block(100, char('A' + round));
    ASSERT_TRUE(port.Write(block));
    EXPECT_TRUE(port.Flush());
    sent += block;
  }
  EXPECT_EQ(pty.Drain(), sent);
  port.Close();
}

TEST(SerialPort, ReceivesWritesAndHoldsThePortExclusively) {
  Pty pty(201);
  ASSERT_TRUE(pty.Ok());
  Received rx;
  platform::SerialPort port;
  port.SetPortNumber(201);
  port.SetReceiveHandler([&](std::string_view chunk) {
    std::scoped_lock hold(rx.lock);
    rx.bytes.append(chunk);
    rx.got.Set();
  });
  ASSERT_NO_THROW(port.Open());
  EXPECT_TRUE(port.IsOpen());
  // Raw: bytes a terminal would treat as control characters arrive unchanged.
  const std::string sent = std::string("\x55\x00\x85\r\n\x03\x11\x13\x7f", 9) + "end";
  pty.Send(sent);
  // Chunks may split the 12 bytes, so the loop waits for wake-ups until all have arrived.
  for (;;) {
    ASSERT_TRUE(rx.got.Wait(5000));
    std::scoped_lock hold(rx.lock);
    if (rx.bytes.size() >= sent.size()) break;
  }
  {
    std::scoped_lock hold(rx.lock);
    EXPECT_EQ(rx.bytes, sent);
  }
  // The explicit length 3 keeps the trailing NUL in what is written.
  EXPECT_TRUE(port.Write(std::string("*\n\x00", 3)));
  EXPECT_EQ(pty.Drain(), std::string("*\n\x00", 3));

  platform::SerialPort second;
  second.SetPortNumber(201);
  // A second object on the same COM number cannot open while the first holds the tty exclusively,
  // and a probe fails too.
  EXPECT_THROW(second.Open(), platform::SerialPortError);
  EXPECT_FALSE(platform::CanOpenPortPath(pty.SlavePath()));
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  // Close releases the tty so a probe opens it again.
  EXPECT_TRUE(platform::CanOpenPortPath(pty.SlavePath()));
}

// Open fails in both cases: with no mapping for the number, and with a mapping to a path that does
// not exist in a fresh temporary folder.
TEST(SerialPort, MissingPortsFailToOpen) {
  platform::SerialPort port;
  port.SetPortNumber(202);  // nothing maps it
  EXPECT_THROW(port.Open(), platform::SerialPortError);
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, platform::kPortsKey, "COM202",
                                    test::MakeTempFolder("noport") + "/ttyNone"));
  EXPECT_THROW(port.Open(), platform::SerialPortError);
  Registry::DeleteValue(Hive::CurrentUser, platform::kPortsKey, "COM202");
  // The failed opens leave the port closed.
  EXPECT_FALSE(port.IsOpen());
}

// Modem lines installed for the slave path stand in for the tty's own. DTR and RTS writes go to
// them, and status changes come from them.
TEST(SerialPort, ModemLinesGoThroughTheInstalledInterface) {
  Pty pty(203);
  ASSERT_TRUE(pty.Ok());
  auto lines = std::make_shared<platform::ScriptedModemLines>();
  platform::InstallModemLines(pty.SlavePath(), lines);
  std::mutex lock;
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  platform::Event changed{false, false};
  platform::SerialPort port;
  port.SetPortNumber(203);
  port.SetModemHandler([&](uint32_t status, uint32_t diff) {
    std::scoped_lock hold(lock);
    changes.emplace_back(status, diff);
    changed.Set();
  });
  port.Open();
  port.SetDtr(true);
  port.SetRts(true);
  EXPECT_TRUE(lines->Dtr());
  EXPECT_TRUE(lines->Rts());
  // Each change calls the handler with the new status and the bits that changed.
  lines->SetStatus(platform::kModemRing);
  ASSERT_TRUE(changed.Wait(5000));
  lines->SetStatus(platform::kModemRing | platform::kModemRlsd);
  ASSERT_TRUE(changed.Wait(5000));
  EXPECT_EQ(port.ModemStatus(), platform::kModemRing | platform::kModemRlsd);
  port.Close();
  // Uninstalling detaches the scripted lines from this path.
  platform::InstallModemLines(pty.SlavePath(), nullptr);
  std::scoped_lock hold(lock);
  // Exactly two calls arrive. The first has the diff Ring, going up from 0; the second has the
  // diff Rlsd, with Ring unchanged.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], std::make_pair(platform::kModemRing, platform::kModemRing));
  EXPECT_EQ(changes[1], std::make_pair(platform::kModemRing | platform::kModemRlsd, platform::kModemRlsd));
}

// Lines that say when they change are read only then; lines that cannot are
// sampled. A notifier never outlives the port's session: a change after the
// close, or on the next session, reaches only the port that is open.
class CountingModemLines final : public platform::ModemLines {
 public:
  // `sampled` selects what NeedsSampling answers.
  explicit CountingModemLines(bool sampled) : sampled_(sampled) {}
  // Counting reads lets the test tell sampling apart from reads made on notification.
  uint32_t Status() override {
    ++reads_;
    return status_.load();
  }
  void SetDtr(bool) override {}
  void SetRts(bool) override {}
  bool NeedsSampling() const override { return sampled_; }
  // Every call is counted, including the one that clears the notifier with an empty function.
  void SetChangeNotifier(std::function<void()> notify) override {
    std::scoped_lock hold(lock_);
    notify_ = std::move(notify);
    ++notifierChanges_;
  }
  // The status is stored before the notifier runs. The notifier runs while `lock_` is held, so it
  // cannot race a clear, and it must not call SetChangeNotifier.
  void Change(uint32_t status) {
    status_ = status;
    std::scoped_lock hold(lock_);
    if (notify_) notify_();
  }
  int Reads() const { return reads_.load(); }
  int NotifierChanges() {
    std::scoped_lock hold(lock_);
    return notifierChanges_;
  }
  bool HasNotifier() {
    std::scoped_lock hold(lock_);
    return bool(notify_);
  }

 private:
  const bool sampled_;
  std::atomic<uint32_t> status_{0};
  std::atomic<int> reads_{0};
  std::mutex lock_;
  std::function<void()> notify_;
  // Guarded by `lock_`, like `notify_`.
  int notifierChanges_ = 0;
};

TEST(SerialPort, LinesAreSampledOnlyWhenTheyCannotSayWhenTheyChange) {
  Pty pty(219);
  ASSERT_TRUE(pty.Ok());
  for (bool sampled : {false, true}) {
    SCOPED_TRACE(sampled ? "sampled lines" : "notifying lines");
    auto lines = std::make_shared<CountingModemLines>(sampled);
    platform::InstallModemLines(pty.SlavePath(), lines);
    platform::Event changed{false, false};
    std::atomic<uint32_t> seen{0};
    platform::SerialPort port;
    port.SetPortNumber(219);
    port.SetModemHandler([&](uint32_t status, uint32_t) {
      seen = status;
      changed.Set();
    });
    port.Open();
    // Only lines that can notify get a notifier at Open.
    EXPECT_EQ(lines->HasNotifier(), !sampled);
    // Ten sampling periods of silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ten periods of 10 ms could give about ten samples. At least 4 are required, leaving room for
    // scheduling delays.
    if (sampled) EXPECT_GE(lines->Reads(), 4);
    else EXPECT_EQ(lines->Reads(), 1);  // the read at Open
    // The change reaches the handler either through the notifier or through the next sample.
    lines->Change(platform::kModemRing);
    ASSERT_TRUE(changed.Wait(5000));
    EXPECT_EQ(seen.load(), platform::kModemRing);
    port.Close();
    // Close clears the notifier, so the session's wake-up does not outlive it.
    EXPECT_FALSE(lines->HasNotifier());
    lines->Change(0);  // nobody to wake: the closed session's wake-up is gone
    if (!sampled) {
      // The next session sets its own notifier and gets the changes.
      port.Open();
      EXPECT_TRUE(lines->HasNotifier());
      lines->Change(platform::kModemRlsd);
      ASSERT_TRUE(changed.Wait(5000));
      EXPECT_EQ(seen.load(), platform::kModemRlsd);
      port.Close();
      EXPECT_FALSE(lines->HasNotifier());
      // The count of 4 is set at the first Open, cleared at the first Close, set at the second
      // Open and cleared at the second Close.
      EXPECT_EQ(lines->NotifierChanges(), 4);
    }
    platform::InstallModemLines(pty.SlavePath(), nullptr);
  }
}

// COM205 opens and is listed. COM207 is held by `held`, and COM206 maps to a missing path, so
// neither is listed until `held` closes. A limit of 9 lies below every mapped number, so nothing
// is listed.
TEST(PortProbe, ListsExactlyThePortsThatOpen) {
  Pty a(205), b(207);
  ASSERT_TRUE(a.Ok() && b.Ok());
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, platform::kPortsKey, "COM206", "/nonexistent/tty"));
  platform::SerialPort held;
  held.SetPortNumber(207);
  held.Open();
  EXPECT_EQ(ProbeComPorts(256), (std::vector<int>{205}));
  held.Close();
  EXPECT_EQ(ProbeComPorts(256), (std::vector<int>{205, 207}));
  EXPECT_EQ(ProbeComPorts(9), std::vector<int>{});
  Registry::DeleteValue(Hive::CurrentUser, platform::kPortsKey, "COM206");
}

// Builds a sysfs-like tree: class/tty/<name>/device links to a device's interface/ttyport
// directory, two levels below the idVendor and idProduct files. Only the 067b:2303 devices with a
// COM mapping are listed, and the vendor is matched regardless of hex case.
TEST(PortProbe, ProlificAdaptersFromSysfs) {
  namespace fs = std::filesystem;
  const fs::path root = test::MakeTempFolder("sysfs");
  auto usbDevice = [&](const std::string& name, const std::string& vid, const std::string& pid) {
    const fs::path dev = root / "devices" / name;
    fs::create_directories(dev / "interface" / "ttyport");
    std::ofstream(dev / "idVendor") << vid << "\n";
    std::ofstream(dev / "idProduct") << pid << "\n";
    return dev / "interface" / "ttyport";
  };
  fs::create_directories(root / "class" / "tty");
  auto tty = [&](const std::string& name, const fs::path& device) {
    fs::create_directories(root / "class" / "tty" / name);
    fs::create_directory_symlink(device, root / "class" / "tty" / name / "device");
  };
  tty("ttyUSB0", usbDevice("1-1", "067b", "2303"));
  tty("ttyUSB1", usbDevice("1-2", "0403", "6001"));  // another maker's adapter
  tty("ttyUSB2", usbDevice("1-3", "067B", "2303"));
  // ttyUSB9 matches the IDs but has no COM number, so it is skipped.
  tty("ttyUSB9", usbDevice("1-4", "067b", "2303"));  // no COM number maps it
  fs::create_directories(root / "class" / "tty" / "tty0");  // no device at all
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, platform::kPortsKey, "COM7", "/dev/ttyUSB0"));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, platform::kPortsKey, "COM12", "/dev/ttyUSB2"));
  ASSERT_TRUE(Registry::WriteString(Hive::CurrentUser, platform::kPortsKey, "COM13", "/dev/ttyUSB1"));
  // The existing "12" stays, and COM12 is not appended a second time. Only "7" is added.
  std::vector<std::string> list{"12"};
  ListUsbSerialPorts(list, root.string());
  EXPECT_EQ(list, (std::vector<std::string>{"12", "7"}));
  for (const char* n : {"COM7", "COM12", "COM13"}) Registry::DeleteValue(Hive::CurrentUser, platform::kPortsKey, n);
  // A leading COM, in any letter case, is stripped. Other names pass through unchanged.
  EXPECT_EQ(PortListEntry("COM7"), "7");
  EXPECT_EQ(PortListEntry("cOm12"), "12");
  EXPECT_EQ(PortListEntry("ttyX"), "ttyX");
}

// The buttons: one press per rising edge, reported on the timer's tick.
std::atomic<int> g_presses{0};
// Counts each press reported through the host proc.
void Press() { ++g_presses; }

// A press is reported on the tick after the rising edge. After a release, four passive ticks are
// needed before the next rising edge counts; two are not enough.
TEST(ButtonHandler, OnePressPerRisingEdge) {
  // The button handler reads the proc through this atomic, so a test can swap it between ticks.
  std::atomic<THostProc> handler{&Press};
  g_presses = 0;
  TButtonHandler b(&handler);
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) b.TimerTick();
  };
  b.SetPhysicalState(true);
  ticks(1);
  EXPECT_EQ(g_presses, 1);
  b.SetPhysicalState(false);
  ticks(2);
  b.SetPhysicalState(true);  // passive for two ticks only: the same press
  ticks(1);
  EXPECT_EQ(g_presses, 1);
  b.SetPhysicalState(false);
  ticks(4);
  b.SetPhysicalState(true);  // four passive ticks arm it again
  ticks(1);
  EXPECT_EQ(g_presses, 2);
}

// A press that went up and down between ticks is kept until a proc is installed, then reported on
// the next tick. After four ticks re-arm the button, a second press is dropped by OnStartRead, so
// installing the proc again reports nothing.
TEST(ButtonHandler, APressWaitsForACallbackUnlessACaptureStarts) {
  std::atomic<THostProc> handler{nullptr};
  g_presses = 0;
  TButtonHandler b(&handler);
  b.SetPhysicalState(true);
  b.SetPhysicalState(false);
  b.TimerTick();
  handler = &Press;
  b.TimerTick();
  EXPECT_EQ(g_presses, 1);
  for (int i = 0; i < 4; ++i) b.TimerTick();
  handler = nullptr;
  b.SetPhysicalState(true);
  b.SetPhysicalState(false);
  b.OnStartRead();
  handler = &Press;
  b.TimerTick();
  EXPECT_EQ(g_presses, 1);
}

// These are globals because the button procs are plain functions with no context argument.
std::atomic<int> g_big{0}, g_small{0};
platform::Event* g_buttonEvent = nullptr;
std::atomic<bool> g_onTestThread{false};
std::thread::id g_testThread;
void Big() {
  ++g_big;
  // Records whether the call ran on the test's thread. The test expects it not to.
  g_onTestThread = std::this_thread::get_id() == g_testThread;
  g_buttonEvent->Set();
}
void Small() {
  ++g_small;
  g_buttonEvent->Set();
}

// The Ring line drives the big button and Rlsd the small one. Both are reported from the timer
// thread, not the caller's.
TEST(Wrapper, ModemLinesReachTheButtonHandlersFromTheTimerThread) {
  Pty pty(209);
  ASSERT_TRUE(pty.Ok());
  auto lines = std::make_shared<platform::ScriptedModemLines>();
  platform::InstallModemLines(pty.SlavePath(), lines);
  platform::Event pressed{false, false};
  g_buttonEvent = &pressed;
  g_testThread = std::this_thread::get_id();
  g_big = g_small = 0;
  DriverGlobals g;
  g.CanvasLock = std::make_unique<std::mutex>();
  g.BigButtonHandler = &Big;
  g.SmallButtonHandler = &Small;
  {
    TCaptureShared shared(g);
    TWrapper wrapper(g, shared);
    wrapper.Comm().SetPortNumber(209);
    wrapper.Comm().Open();
    lines->SetStatus(platform::kModemRing);
    ASSERT_TRUE(pressed.Wait(5000));
    EXPECT_EQ(g_big, 1);
    EXPECT_FALSE(g_onTestThread);
    // Ring stays up while Rlsd rises, so only the small button gets a rising edge.
    lines->SetStatus(platform::kModemRing | platform::kModemRlsd);
    ASSERT_TRUE(pressed.Wait(5000));
    EXPECT_EQ(g_small, 1);
  }
  platform::InstallModemLines(pty.SlavePath(), nullptr);
  g_buttonEvent = nullptr;
}

TEST(Wrapper, CaptureInputReachesTheReceiveParser) {
  Pty pty(211);
  ASSERT_TRUE(pty.Ok());
  DriverGlobals g;
  g.CanvasLock = std::make_unique<std::mutex>();
  g.BioDataLock = std::make_unique<std::mutex>();
  g.IDReceivedEvent = std::make_unique<platform::Event>();
  // The preset 255 is expected to become 1 once the identity answer is parsed.
  g.OEMType = 255;
  std::atomic<size_t> counted{0};
  {
    TCaptureShared shared(g);
    TWrapper wrapper(g, shared);
    wrapper.SetOnDataReceived([&](size_t n) { counted += n; });
    // The parser's start calls come before any bytes arrive.
    wrapper.ReceiveParser().OnStartReadFoo();
    wrapper.ReceiveParser().OnStartRead2();
    wrapper.Comm().SetPortNumber(211);
    wrapper.Comm().Open();
    const std::string answer = "Pennavox ZPadUSB * V3.10 ................................";
    // The flag is set before the answer is sent, so the received bytes are handled as serial
    // input.
    g.SerialInputEnabled = true;
    pty.Send(answer);
    ASSERT_TRUE(g.IDReceivedEvent->Wait(5000));
    // The port is closed before the checks, so the receive thread no longer touches the shared
    // values.
    wrapper.Comm().Close();
    EXPECT_EQ(g.OEMType.load(), 1);
    // The callback may see more than the answer, but never less.
    EXPECT_GE(counted.load(), answer.size());
  }
  // PadTypeStr is read under ValueLock. The answer's "ZPadUSB" is expected to appear as "ZPad
  // USB".
  std::scoped_lock hold(g.ValueLock);
  EXPECT_EQ(g.PadTypeStr, "ZPad USB");
}

}  // namespace
}  // namespace pvpad
