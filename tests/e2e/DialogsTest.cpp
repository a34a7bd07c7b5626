// On-pad dialogs through the exported UID_ functions of the built library,
// loaded as a host loads it, with the dialog library beside it; the pad's
// user is played through the dialog library's control API, reached by
// dlopen of the very file the driver loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InstalledLibrary.h"
#include "PVPad.h"
#include "TestEnvironment.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through __has_feature, while GCC defines
// __SANITIZE_ADDRESS__ instead; the memory test checks both, so either compiler turns the
// measurement off.
#define PVPAD_HAS_ASAN_FEATURE 1
#endif
#endif
#ifndef PVPAD_HAS_ASAN_FEATURE
// Defaults to 0 so that the #if in the memory test can always evaluate this macro, including on
// compilers without __has_feature.
#define PVPAD_HAS_ASAN_FEATURE 0
#endif

namespace pvpad::e2e {
namespace {

// "sign" is the second of two dialogs, so the dialog library reports "2 dialogs" and the tests
// query it as dialog 2. "start" (type 1) gets state id 1 and "running" (type 3) gets state id 2.
// The id of "big" is above 32 bits, and the library hands it out as 7. Pressing "ok" sets "result"
// to "accepted" and goes back to "start".
constexpr char16_t kConfig[] = uR"(<dialogs>
  <dialog name="other"/>
  <dialog name="sign">
    <variable name="result" value="none"/>
    <variable name="big" id="0x100000007" value="high"/>
    <state name="start" type="1"><variable name="hint" value="please sign"/></state>
    <state name="running" type="3">
      <button name="ok" variable="result" value="accepted" next="start"/>
    </state>
  </dialog>
</dialogs>)";

// The runner's pause between two questions to the check handler.
constexpr auto kLoopPeriod = std::chrono::milliseconds(200);
// Waits for something that must happen: long enough never to fail on a slow machine.
constexpr auto kPatience = std::chrono::seconds(20);

using Handle = uint32_t;
using PressFn = Handle (*)(uint32_t, const char16_t*, const char16_t*);
using FailNextFn = Handle (*)(const char*, uint32_t, const char16_t*, uint32_t, const char16_t*, const char16_t*);
using DelayFn = Handle (*)(const char*, uint32_t);
using ReplyFn = Handle (*)(uint32_t*);
using JournalEntryFn = Handle (*)(uint32_t, char*, uint32_t, uint32_t*);
using VoidFn = Handle (*)();
using CurrentStateFn = Handle (*)(uint32_t, uint32_t, uint32_t*);

// What a check handler saw, shared with the test thread.
struct THandlerLog {
  // Guards every field below, because the runner's thread calls Call while the test thread reads
  // the counts.
  std::mutex lock;
  // Notified after each call, both for WaitForCalls and for tests that wait on their own condition
  // with this lock.
  std::condition_variable changed;
  // Counted only after the answer has run, so a waiter that sees n calls also sees every effect of
  // the n-th answer.
  int calls = 0;
  PVDialogHandle lastHandle = 0;
  intptr_t lastParam = 0;
  // By default the runner is told to keep going. Tests replace this before UID_Run, and Call
  // copies it under the lock.
  std::function<bool(PVDialogHandle)> answer = [](PVDialogHandle) { return true; };

  // Copies the answer under the lock and then runs it without the lock. An answer that calls back
  // into the library, or releases its dialog, therefore never holds up Calls() or WaitForCalls on
  // the test thread.
  bool Call(PVDialogHandle handle, intptr_t lParam) {
    std::function<bool(PVDialogHandle)> decide;
    {
      std::scoped_lock guard(lock);
      decide = answer;
    }
    const bool goOn = decide(handle);
    {
      std::scoped_lock guard(lock);
      ++calls;
      lastHandle = handle;
      lastParam = lParam;
    }
    // Notifies after the lock is released, so a woken waiter can take the lock at once.
    changed.notify_all();
    return goOn;
  }
  int Calls() {
    std::scoped_lock guard(lock);
    return calls;
  }
  // Returns true once at least n calls have been counted, or false after kPatience. The predicate
  // form covers spurious wakeups and calls that finished before the wait began.
  bool WaitForCalls(int n) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, kPatience, [&] { return calls >= n; });
  }
};

// The C callback given to UID_Run. The library passes lParam back unchanged, and here it carries
// the THandlerLog's address. Call also records that value, so a test can check that it came
// through intact. Answering 0 tells the runner to stop calling.
PVBool Check(PVDialogHandle handle, intptr_t lParam) {
  return reinterpret_cast<THandlerLog*>(lParam)->Call(handle, lParam) ? 1 : 0;
}

class DialogsE2E : public testing::Test {
 protected:
  // The [VgUiDriver] section is appended before Load, so it is already in the ini when the library
  // is loaded and started.
  void SetUp() override {
    // The dialog library's own lines go to the log's "VgUiDriver" branch.
    std::ofstream(lib_.Folder() + "/libpvpad_log.ini", std::ios::app)
        << "[VgUiDriver]\nFileName=" << DialogLibraryLog() << "\n";
    lib_.Load();
    Start();
  }
  // A file of its own, separate from the driver log, which is read with
  // TInstalledLibrary::ReadLog.
  std::string DialogLibraryLog() const { return lib_.Folder() + "/vgUiDriver.log"; }
  // Gives back the extra reference that the RTLD_NOLOAD dlopen in Start took on the dialog
  // library.
  void TearDown() override {
    if (control_) dlclose(control_);
  }

  // Starts the library (the UID_ functions do not) and opens the dialog library it loaded.
  void Start() {
    // The UID_ functions do not start the library; this GetDriverLong call does, and a nonzero
    // answer is required. After FinalizeDLL a test calls Start again to restart the library.
    ASSERT_NE(lib_.Function<GetDriverLongFn>("GetDriverLong")(kVersionMsId), 0);
    // Only opened once per fixture. On a restart control_ is kept and only the GetDriverLong call
    // above runs again.
    if (!control_) {
      // RTLD_NOLOAD succeeds only if this file is already mapped in the process. A null result
      // therefore means the driver did not load the dialog library. Otherwise the handle refers to
      // the very instance whose state the driver uses.
      control_ = dlopen((lib_.Folder() + "/libvgUiDriver.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
      ASSERT_NE(control_, nullptr) << "the driver has not loaded the dialog library";
      // Every control function answers 0 on success, which the tests assert throughout. The reset
      // gives each fixture a clean control state.
      ASSERT_EQ(Control<VoidFn>("VgUiControlReset")(), 0u);
    }
  }

  // Looks the control function up by name on every use. A missing symbol, or no handle, throws,
  // and gtest reports the throw as a test failure instead of calling through null.
  template <class F>
  F Control(const char* name) {
    void* symbol = control_ ? dlsym(control_, name) : nullptr;
    if (!symbol) throw std::runtime_error(std::string("missing control function ") + name);
    return reinterpret_cast<F>(symbol);
  }
  template <class F>
  F* Pv(const char* name) {
    return lib_.Function<F*>(name);
  }
// Stringizing the name keeps the looked-up symbol and its declared type from drifting apart.
#define PV(name) Pv<decltype(::name)>(#name)

  // A handle of 0 means the dialog could not be created.
  PVDialogHandle Create(const char16_t* dialogName = u"sign") { return PV(UID_CreateFromStream)(kConfig, dialogName); }
  // The id of the dialog driver created most recently. Tests read it right after Create, so it
  // belongs to the dialog just made.
  uint32_t NewestDriver() {
    uint32_t driver = 0;
    EXPECT_EQ(Control<ReplyFn>("VgUiControlNewestDriver")(&driver), 0u);
    return driver;
  }
  // Each entry is "<entry point> <driver id>": the dialog library's functions, as they were called
  // and on which driver. Names longer than the 64-byte buffer are not expected.
  std::vector<std::string> Journal() {
    uint32_t size = 0;
    EXPECT_EQ(Control<ReplyFn>("VgUiControlJournalSize")(&size), 0u);
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < size; ++i) {
      char name[64] = {};
      uint32_t driver = 0;
      EXPECT_EQ(Control<JournalEntryFn>("VgUiControlJournalEntry")(i, name, sizeof name, &driver), 0u);
      entries.push_back(std::string(name) + " " + std::to_string(driver));
    }
    return entries;
  }
  // Counts whole-entry matches, so an entry for another driver id does not count.
  int JournalCount(const std::string& entry) {
    int n = 0;
    for (const std::string& line : Journal()) n += line == entry ? 1 : 0;
    return n;
  }
  // Asks the dialog library directly, around libpvpad, which state a dialog of a driver is in.
  uint32_t CurrentState(uint32_t driver, uint32_t dialogId) {
    uint32_t state = 0;
    EXPECT_EQ(Control<CurrentStateFn>("DialogGetCurrentState")(driver, dialogId, &state), 0u);
    return state;
  }
  // Gives "<failed>" on a false answer or a null value, so a failed read shows up as a readable
  // mismatch instead of a null dereference.
  std::u16string Value(PVDialogHandle dialog, int32_t id) {
    const PVChar16* value = nullptr;
    if (!PV(UID_VariableGetValue)(dialog, id, &value) || !value) return u"<failed>";
    return value;
  }

  TInstalledLibrary lib_;
  void* control_ = nullptr;
};

// The cases run in order on one fixture, and SCOPED_TRACE labels their failures. An ASSERT only
// leaves its own lambda, so the later cases still run.
TEST_F(DialogsE2E, EdgeCases) {
  struct Case {
    const char* what;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a configuration lacking the dialog still gives a handle; only the calls needing no dialog reach the library",
       [&] {
         // The configuration has no dialog named "missing", yet a handle is still expected.
         const PVDialogHandle dialog = Create(u"missing");
         ASSERT_NE(dialog, 0);
         const uint32_t driver = NewestDriver();
         int32_t state = -1;
         // Without a dialog this call never reaches the library (its journal count stays 0) and
         // leaves state at -1.
         EXPECT_EQ(PV(UID_GetStateIdByName)(dialog, u"start", &state), 0);
         EXPECT_EQ(state, -1);
         EXPECT_EQ(JournalCount("DialogGetStateIdByName " + std::to_string(driver)), 0);
         // SetState, by contrast, is passed on and appears exactly once in the journal.
         EXPECT_EQ(PV(UID_SetState)(dialog, 1), 0);  // the library refuses dialog id 0
         EXPECT_EQ(JournalCount("DialogSetCurrentState " + std::to_string(driver)), 1);
         PV(UID_Release)(dialog);
       }},
      {"a handler answering False at once is called once and the dialog stays running",
       [&] {
         const PVDialogHandle dialog = Create();
         const uint32_t driver = NewestDriver();
         THandlerLog handler;
         handler.answer = [](PVDialogHandle) { return false; };
         // UID_Run returns at once, and the runner calls the handler on its own thread; hence the
         // wait below.
         EXPECT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&handler)), 1);
         ASSERT_TRUE(handler.WaitForCalls(1));
         // At one question every kLoopPeriod, a runner that did not stop would have room for more
         // calls in three periods.
         std::this_thread::sleep_for(3 * kLoopPeriod);  // room for a wrong second call
         EXPECT_EQ(handler.Calls(), 1);
         EXPECT_EQ(handler.lastHandle, dialog);
         // Run has moved dialog 2 ("sign") into its type-3 state and left it there after the
         // handler stopped.
         EXPECT_EQ(CurrentState(driver, 2), 2u);  // "running"
         PV(UID_Release)(dialog);
       }},
      {"release during a run returns and the handler is never called again",
       [&] {
         const PVDialogHandle dialog = Create();
         THandlerLog handler;
         EXPECT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&handler)), 1);
         // Two calls show that the runner is looping, not just started, before the release races
         // with it.
         ASSERT_TRUE(handler.WaitForCalls(2));
         PV(UID_Release)(dialog);
         // Read after Release has returned. Any call made after this point would raise the count
         // below.
         const int calls = handler.Calls();
         std::this_thread::sleep_for(3 * kLoopPeriod);
         EXPECT_EQ(handler.Calls(), calls);
         EXPECT_EQ(PV(UID_SetState)(dialog, 1), 0);
       }},
      {"an id above 2^32 is handed out cut to 32 bits and still reaches its variable",
       [&] {
         // The id is 0x100000007, and its low 32 bits give 7.
         const PVDialogHandle dialog = Create();
         int32_t id = 0;
         ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"big", &id), 1);
         EXPECT_EQ(id, 7);
         // The cut id still finds the variable, both for reading and for writing.
         EXPECT_EQ(Value(dialog, id), u"high");
         EXPECT_EQ(PV(UID_VariableSetValue)(dialog, id, u"changed"), 1);
         EXPECT_EQ(Value(dialog, id), u"changed");
         PV(UID_Release)(dialog);
       }},
      {"two reads on one handle each give their own value",
       [&] {
         const PVDialogHandle dialog = Create();
         int32_t result = 0, big = 0;
         ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"result", &result), 1);
         ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"big", &big), 1);
         const PVChar16* first = nullptr;
         const PVChar16* second = nullptr;
         ASSERT_EQ(PV(UID_VariableGetValue)(dialog, result, &first), 1);
         // Copied before the second read, so the check does not depend on how long the first
         // pointer stays valid.
         const std::u16string firstText = first;
         ASSERT_EQ(PV(UID_VariableGetValue)(dialog, big, &second), 1);
         EXPECT_EQ(firstText, u"none");
         EXPECT_EQ(std::u16string(second), u"high");
         PV(UID_Release)(dialog);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

// Follows a host through the whole flow: ids by name and by type, variable values, a run, a
// simulated button press, and the resulting log lines in both libraries.
TEST_F(DialogsE2E, UsersFlowFromStreamAndRunUntilAButtonIsPressed) {
  const PVDialogHandle dialog = Create();
  ASSERT_NE(dialog, 0);
  const uint32_t driver = NewestDriver();
  int32_t start = 0, running = 0, byType = 0;
  EXPECT_EQ(PV(UID_GetStateIdByName)(dialog, u"start", &start), 1);
  EXPECT_EQ(PV(UID_GetStateIdByName)(dialog, u"running", &running), 1);
  EXPECT_EQ(PV(UID_GetStateIdByType)(dialog, 3, &byType), 1);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(running, 2);
  // The lookup by type 3 finds the same id as the lookup by the name "running".
  EXPECT_EQ(byType, 2);
  int32_t result = 0, hint = 0;
  EXPECT_EQ(PV(UID_DialogGetVariableId)(dialog, u"result", &result), 1);
  // The id is looked up within state "start", the state that declares "hint".
  EXPECT_EQ(PV(UID_StateGetVariableId)(dialog, start, u"hint", &hint), 1);
  EXPECT_EQ(Value(dialog, hint), u"please sign");
  EXPECT_EQ(PV(UID_VariableSetValue)(dialog, hint, u"bitte unterschreiben"), 1);
  EXPECT_EQ(Value(dialog, hint), u"bitte unterschreiben");

  // The handler goes on until it reads the pressed button's value.
  THandlerLog handler;
  std::atomic<bool> sawAccepted{false};
  // Reads "result" on every question. The handler answers false only once it sees "accepted",
  // which stops the runner. sawAccepted is atomic because it is set on the runner's thread without
  // the lock.
  handler.answer = [&](PVDialogHandle h) {
    const PVChar16* value = nullptr;
    const bool accepted = PV(UID_VariableGetValue)(h, result, &value) && std::u16string(value) == u"accepted";
    if (accepted) sawAccepted = true;
    return !accepted;
  };
  // Run switches the dialog into its running state before it returns, as the check of the current
  // state right after it shows.
  ASSERT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&handler)), 1);
  EXPECT_EQ(CurrentState(driver, 2), uint32_t(running));
  ASSERT_TRUE(handler.WaitForCalls(1));
  // The library handed back the same lParam that Run was given.
  EXPECT_EQ(handler.lastParam, reinterpret_cast<intptr_t>(&handler));
  // Plays the pad's user: the button sets "result" and moves the dialog to its next state.
  ASSERT_EQ(Control<PressFn>("VgUiControlPressButton")(driver, u"sign", u"ok"), 0u);
  {
    // Call notifies after each answer, and the answer sets sawAccepted before that notification,
    // so this wait sees it.
    std::unique_lock guard(handler.lock);
    ASSERT_TRUE(handler.changed.wait_for(guard, kPatience, [&] { return sawAccepted.load(); }));
  }
  EXPECT_EQ(CurrentState(driver, 2), uint32_t(start));  // the button's next state
  PV(UID_Release)(dialog);

  // Create runs SetConfigurationFromStream and then SetName. Run looks up the type-3 state and
  // sets it, and Release ends in Destroy.
  const auto lines = lib_.LogLines();
  EXPECT_TRUE(InOrder(lines, {"TDeviceDialog.Create: entering.", "TDeviceDialog.Create: exiting.",
                              "TDeviceDialog.SetConfigurationFromStream: entering.",
                              "TDeviceDialog.SetConfigurationFromStream: exiting, result = True",
                              "TDeviceDialog.SetName: entering.", "TDeviceDialog.SetName: exiting, result = True",
                              "TDeviceDialog.Run: entering.", "TDeviceDialog.GetStateIdByType: entering.",
                              "TDeviceDialog.GetStateIdByType: exiting, result = True",
                              "TDeviceDialog.SetState: entering.", "TDeviceDialog.SetState: exiting, result = True",
                              "TDeviceDialog.Run: exiting, result = True", "TDeviceDialog.Destroy: entering.",
                              "TDeviceDialog.Destroy: exiting."}));
  // The dialog library's own lines reach the driver log too.
  EXPECT_TRUE(InOrder(TInstalledLibrary::ReadLog(DialogLibraryLog()),
                      {"vgUiDriver.CreateDialogDriver: dialog driver " + std::to_string(driver) + " created.",
                       "vgUiDriver.DriverSetConfiguration: dialog driver " + std::to_string(driver) + ": 2 dialogs.",
                       "vgUiDriver.DialogSetCurrentState: dialog driver " + std::to_string(driver) +
                           ", dialog 2: state 2.",
                       "vgUiDriver.Control: button \"ok\" pressed in dialog \"sign\"."}));
}

// The file holds byte 0xFC inside the name. Only a Windows-1252 decoding turns it into U+00FC, the
// character the name is looked up with.
TEST_F(DialogsE2E, FileIsReadAsWindows1252) {
  const std::string path = lib_.Folder() + "/dialog.xml";
  // "Müller" with the code page's 0xFC.
  std::ofstream(path, std::ios::binary) << "<dialogs><dialog name=\"M\xFCller\"><state name=\"s\" type=\"3\"/>"
                                           "</dialog></dialogs>";
  // Widens each byte into a char16_t, which is only correct because the path is ASCII.
  const std::u16string fileName(path.begin(), path.end());
  const PVDialogHandle dialog = PV(UID_CreateFromFile)(fileName.c_str(), u"M\u00FCller");
  ASSERT_NE(dialog, 0);
  int32_t state = 0;
  EXPECT_EQ(PV(UID_GetStateIdByName)(dialog, u"s", &state), 1);
  EXPECT_EQ(state, 1);
  PV(UID_Release)(dialog);
  EXPECT_NE(FindLine(lib_.LogLines(), "UID_CreateFromFile: reading file " + path), -1);

  // A missing file gives no handle, and the exception is logged with the path.
  EXPECT_EQ(PV(UID_CreateFromFile)(u"/nonexistent/dialog.xml", u"sign"), 0);
  EXPECT_NE(FindLine(lib_.LogLines(), "UID_CreateFromFile: exception. Cannot open file \"/nonexistent/dialog.xml\"."), -1);
}

TEST_F(DialogsE2E, HostileFilesAreRefusedBeforeTheyAreRead) {
  const std::string folder = lib_.Folder();
  const std::string sparse = folder + "/sparse.xml";
  {
    std::ofstream out(sparse, std::ios::binary);
    out << "<dialogs/>";
  }
  // Extending the file to 300 MB leaves it nearly all holes, so only a size check made before
  // reading can refuse it quickly.
  ASSERT_EQ(truncate(sparse.c_str(), 300ll << 20), 0);  // 300 MB, nearly all holes
  const std::string justOver = folder + "/over.xml";
  // "<dialogs/>" is 10 bytes, so the file is 10 + (2^20 + 1 - 10) = 1048577 bytes, one byte over
  // the limit.
  std::ofstream(justOver, std::ios::binary) << "<dialogs/>" << std::string((1u << 20) + 1 - 10, ' ');
  const std::string fifo = folder + "/fifo.xml";
  // A FIFO without a writer: opening it and reading from it would block.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {sparse, "is larger than 1048576 bytes"},
      {justOver, "is larger than 1048576 bytes"},
      {"/dev/zero", "is not a regular file"},
      {fifo, "is not a regular file"},  // no writer: a read would wait for good
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::u16string fileName(c.path.begin(), c.path.end());
    // Runs on another thread, so a hang becomes a failure after kPatience. The future's destructor
    // would still wait for it, which is why the FIFO case below unblocks the reader.
    auto call = std::async(std::launch::async, [&] { return PV(UID_CreateFromFile)(fileName.c_str(), u"sign"); });
    if (call.wait_for(kPatience) != std::future_status::ready) {
      ADD_FAILURE() << "UID_CreateFromFile did not return";
      // Opening the FIFO for writing releases the reader, and closing it at once gives the read an
      // end of file.
      if (c.path == fifo) std::ofstream unblock(fifo);  // a writer lets the read end
    }
    EXPECT_EQ(call.get(), 0);
    // The search starts at this path's "reading file" line, so lines logged for earlier cases
    // cannot satisfy it.
    EXPECT_TRUE(InOrder(lib_.LogLines(), {"UID_CreateFromFile: reading file " + c.path,
                                          "UID_CreateFromFile: the file " + c.path + " " + c.reason + ".",
                                          "UID_CreateFromFile: exception. Cannot open file \"" + c.path + "\"."},
                        FindLine(lib_.LogLines(), "UID_CreateFromFile: reading file " + c.path)));
  }
  // Exactly at the limit the file is read and reaches the dialog library.
  const std::string atLimit = folder + "/limit.xml";
  const std::string head = "<dialogs><dialog name=\"sign\"><state name=\"s\" type=\"3\"/></dialog></dialogs>";
  // The header plus (2^20 - header size) spaces is exactly 1048576 bytes. The limit itself is
  // accepted.
  std::ofstream(atLimit, std::ios::binary) << head << std::string((1u << 20) - head.size(), ' ');
  const std::u16string limitName(atLimit.begin(), atLimit.end());
  const PVDialogHandle dialog = PV(UID_CreateFromFile)(limitName.c_str(), u"sign");
  ASSERT_NE(dialog, 0);
  int32_t state = 0;
  EXPECT_EQ(PV(UID_GetStateIdByName)(dialog, u"s", &state), 1);
  PV(UID_Release)(dialog);
}

// For each dialog-library entry point, makes one call fail and checks the logged exception, then
// checks that the next call succeeds. Creating a driver and configuring it are then failed the
// same way.
TEST_F(DialogsE2E, InjectedFailureOfEachEntryIsLoggedWithTheLibrarysMessage) {
  struct Case {
    const char* entry;
    const char* operation;
    std::function<PVBool(PVDialogHandle)> call;
  };
  // Captured by reference: the lambdas only read these after the lookups below have filled them.
  int32_t result = 0, hint = 0;
  const Case cases[] = {
      {"DriverGetDialogId", "SetName", [&](PVDialogHandle d) { return PV(UID_SetName)(d, u"sign"); }},
      {"DialogGetStateIdByName", "GetStateIdByName",
       [&](PVDialogHandle d) { int32_t s; return PV(UID_GetStateIdByName)(d, u"start", &s); }},
      {"DialogGetStateIdByType", "GetStateIdByType",
       [&](PVDialogHandle d) { int32_t s; return PV(UID_GetStateIdByType)(d, 3, &s); }},
      {"DialogSetCurrentState", "SetState", [&](PVDialogHandle d) { return PV(UID_SetState)(d, 1); }},
      {"DialogGetVariableId", "DialogGetVariableId",
       [&](PVDialogHandle d) { int32_t v; return PV(UID_DialogGetVariableId)(d, u"result", &v); }},
      {"StateGetVariableId", "StateGetVariableId",
       [&](PVDialogHandle d) { int32_t v; return PV(UID_StateGetVariableId)(d, 1, u"hint", &v); }},
      {"VariableGetValue", "VariableGetValue",
       [&](PVDialogHandle d) { const PVChar16* v; return PV(UID_VariableGetValue)(d, result, &v); }},
      {"VariableSetValue", "VariableSetValue",
       [&](PVDialogHandle d) { return PV(UID_VariableSetValue)(d, hint, u"x"); }},
  };
  // The entry names differ from the operations that log them: UID_SetName fails through
  // DriverGetDialogId, for example.
  const PVDialogHandle dialog = Create();
  ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"result", &result), 1);
  ASSERT_EQ(PV(UID_StateGetVariableId)(dialog, 1, u"hint", &hint), 1);
  auto failNext = Control<FailNextFn>("VgUiControlFailNext");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // The exception class, the code text and the message appear in the log line as "TestException
    // TEST_FAILURE[77]: injected failure".
    ASSERT_EQ(failNext(c.entry, 1, u"TestException", 77, u"TEST_FAILURE[77]", u"injected failure"), 0u);
    EXPECT_EQ(c.call(dialog), 0);
    EXPECT_NE(FindLine(lib_.LogLines(), std::string("TDeviceDialog.") + c.operation +
                                            ": exception. TestException TEST_FAILURE[77]: injected failure"),
              -1);
    // Only the next call failed.
    EXPECT_EQ(c.call(dialog), 1);
  }
  PV(UID_Release)(dialog);

  // Creating the dialog driver: no handle; the configuration: a handle all the same.
  ASSERT_EQ(failNext("CreateDialogDriver", 1, u"TestException", 78, u"TEST_CREATE[78]", u"no driver"), 0u);
  EXPECT_EQ(Create(), 0);
  // If the configuration fails, a handle is given all the same; the SetName that follows then
  // answers False, as the last check shows.
  ASSERT_EQ(failNext("DriverSetConfiguration", 1, u"TestException", 79, u"TEST_CONFIG[79]", u"no config"), 0u);
  const PVDialogHandle unconfigured = Create();
  EXPECT_NE(unconfigured, 0);
  PV(UID_Release)(unconfigured);
  const auto lines = lib_.LogLines();
  EXPECT_NE(FindLine(lines, "TDeviceDialog.Create: exception. TestException TEST_CREATE[78]: no driver"), -1);
  EXPECT_NE(FindLine(lines, "UID_CreateFromStream: exception. TestException TEST_CREATE[78]: no driver"), -1);
  EXPECT_NE(FindLine(lines, "TDeviceDialog.SetConfigurationFromStream: exception. TestException TEST_CONFIG[79]: "
                            "no config"),
            -1);
  EXPECT_NE(FindLine(lines, "TDeviceDialog.SetName: exiting, result = False"), -1);
}

TEST_F(DialogsE2E, RefusedConfigurationsAndValues) {
  // Every refusal below is logged with this prefix before its own error text.
  const std::string prefix =
      "TDeviceDialog.SetConfigurationFromStream: exception. VgUiDriverException VGUIDEC_INVALID_CONFIGURATION[9]: "
      "DriverSetConfiguration: ";
  struct Case {
    const char* what;
    std::u16string xml;
    std::string error;
  };
  // Columns traced: the malformed text "<dialogs><dialog name="sign">" is 29 characters, so it
  // ends at column 30. In the duplicate case the first dialog takes 30 characters, so the second
  // starts at column 31. Oversized: 10 + 1048576 = 1048586 bytes. For the long duplicate, 23 +
  // 1000 + 3 = 1026 characters, so the second dialog starts at column 1027, and the name is cut to
  // 64 characters plus "...".
  const Case cases[] = {
      {"malformed", u"<dialogs><dialog name=\"sign\">", "line 1, column 30: no element found"},
      {"doctype", u"<!DOCTYPE dialogs><dialogs/>", "line 1, column 18: a DOCTYPE is not allowed"},
      {"duplicate", u"<dialogs><dialog name=\"sign\"/><dialog name=\"sign\"/></dialogs>",
       "line 1, column 31: duplicate dialog name \"sign\""},
      {"oversized", u"<dialogs/>" + std::u16string(1u << 20, u' '),
       "the configuration has 1048586 bytes, more than the limit of 1048576"},
      // The text reaches the driver whole: the name is cut, not the line.
      {"long duplicate", u"<dialogs><dialog name=\"" + std::u16string(1000, u'n') + u"\"/><dialog name=\"" +
                             std::u16string(1000, u'n') + u"\"/></dialogs>",
       "line 1, column 1027: duplicate dialog name \"" + std::string(64, 'n') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PVDialogHandle dialog = PV(UID_CreateFromStream)(c.xml.c_str(), u"sign");
    // A refused configuration still gives a handle, but that handle has no state to find.
    EXPECT_NE(dialog, 0);
    EXPECT_TRUE(InOrder(lib_.LogLines(), {prefix + c.error}));
    int32_t state = 0;
    EXPECT_EQ(PV(UID_GetStateIdByType)(dialog, 3, &state), 0);
    PV(UID_Release)(dialog);
  }
  const PVDialogHandle dialog = Create();
  int32_t result = 0;
  ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"result", &result), 1);
  // 1023 characters is the largest value accepted. The 1024-character one is refused and leaves
  // the stored value at 1023 characters.
  EXPECT_EQ(PV(UID_VariableSetValue)(dialog, result, std::u16string(1023, u'v').c_str()), 1);
  EXPECT_EQ(PV(UID_VariableSetValue)(dialog, result, std::u16string(1024, u'v').c_str()), 0);
  EXPECT_NE(FindLine(lib_.LogLines(), "TDeviceDialog.VariableSetValue: exception. VgUiDriverException "
                                      "VGUIDEC_TEXT_TOO_LONG[15]: VariableSetValue: value is longer than 1023 "
                                      "characters"),
            -1);
  EXPECT_EQ(Value(dialog, result).size(), 1023u);
  PV(UID_Release)(dialog);
}

// Resident memory in bytes.
size_t ResidentBytes() {
  // The second field of /proc/self/statm is the resident size in pages; multiplying by the page
  // size gives bytes.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

TEST_F(DialogsE2E, ManyRefusedConfigurationsKeepTheirErrorsSmall) {
  // An element name of 50,000 characters, refused 1,100 times: more than the
  // dialog library keeps errors of (each one whole would keep some 50 MB).
#if defined(__SANITIZE_ADDRESS__) || PVPAD_HAS_ASAN_FEATURE
  // Not measured there (below): a shorter name still passes every kept error's limit.
  constexpr size_t kNameLength = 1000;
#else
  constexpr size_t kNameLength = 50000;
#endif
  const std::u16string xml =
      u"<dialogs><dialog name=\"d\"><" + std::u16string(kNameLength, u'w') + u"/></dialog></dialogs>";
  auto refuse = [&] {
    const PVDialogHandle dialog = PV(UID_CreateFromStream)(xml.c_str(), u"d");
    EXPECT_NE(dialog, 0);
    PV(UID_Release)(dialog);
  };
  // The first refusal comes before the baseline, so allocations made once, on first use, are not
  // counted as growth.
  refuse();
  const size_t before = ResidentBytes();
  for (int i = 1; i < 1100; ++i) refuse();
#if defined(__SANITIZE_ADDRESS__) || PVPAD_HAS_ASAN_FEATURE
  // The address sanitizer's quarantine keeps freed memory resident: no measure.
  (void)before;
#else
  // The std::min keeps the subtraction from wrapping if resident memory shrank. The 16 MB bound
  // sits well below the growth that keeping each error whole would cause.
  EXPECT_LT(ResidentBytes() - std::min(before, ResidentBytes()), size_t{16} << 20);
#endif
  // "<dialogs><dialog name="d">" is 26 characters, so the element starts at column 27, and its
  // name is cut to 64 characters plus "...".
  EXPECT_NE(FindLine(lib_.LogLines(), "DriverSetConfiguration: line 1, column 27: element \"" + std::string(64, 'w') +
                                          "...\" is not allowed in \"dialog\""),
            -1);
}

// 0x100000007 and 0x200000007 both cut to 7. The first is given that id, the second is refused,
// and the value read through 7 stays the first variable's "A".
TEST_F(DialogsE2E, IdsSharingTheirLow32BitsReachOnlyTheFirst) {
  const PVDialogHandle dialog = PV(UID_CreateFromStream)(
      u"<dialogs><dialog name=\"d\"><variable name=\"a\" id=\"0x100000007\" value=\"A\"/>"
      u"<variable name=\"b\" id=\"0x200000007\" value=\"B\"/></dialog></dialogs>",
      u"d");
  int32_t a = 0, b = 0;
  ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"a", &a), 1);
  EXPECT_EQ(PV(UID_DialogGetVariableId)(dialog, u"b", &b), 0);
  EXPECT_EQ(Value(dialog, a), u"A");
  EXPECT_NE(FindLine(lib_.LogLines(), "TDeviceDialog.DialogGetVariableId: variable id 0x200000007 has the same low "
                                      "32 bits as 0x100000007."),
            -1);
  PV(UID_Release)(dialog);
}

// Runner calls made from inside the handler: a release of its own dialog, a second Run replacing
// the first runner and a Run from the handler, and the refusals when a handler or the running
// state is missing.
TEST_F(DialogsE2E, RunnerCallsFromInsideTheHandler) {
  // Releasing its own dialog from the handler: no wait for itself, no further call.
  {
    const PVDialogHandle dialog = Create();
    THandlerLog handler;
    handler.answer = [&](PVDialogHandle h) {
      PV(UID_Release)(h);
      return true;
    };
    // The handler releases its own dialog on its first call, so the count must stay at 1 and the
    // handle must be refused afterwards.
    ASSERT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&handler)), 1);
    ASSERT_TRUE(handler.WaitForCalls(1));
    std::this_thread::sleep_for(3 * kLoopPeriod);
    EXPECT_EQ(handler.Calls(), 1);
    EXPECT_EQ(PV(UID_SetState)(dialog, 1), 0);
  }
  // A second Run stops the first runner; a Run from the handler starts the next one.
  {
    const PVDialogHandle dialog = Create();
    THandlerLog first, second;
    std::atomic<int> restarts{0};
    ASSERT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&first)), 1);
    ASSERT_TRUE(first.WaitForCalls(1));
    // Only the first call of the second handler calls Run again, from the runner's own thread.
    // Three calls then show that the restarted runner keeps asking.
    second.answer = [&](PVDialogHandle h) {
      if (restarts++ == 0) {
        EXPECT_EQ(PV(UID_Run)(h, &Check, reinterpret_cast<intptr_t>(&second)), 1);
      }
      return true;
    };
    ASSERT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&second)), 1);
    // Read after the second Run returned: by then the first runner has stopped, and its count must
    // not move.
    const int firstCalls = first.Calls();
    ASSERT_TRUE(second.WaitForCalls(3));
    EXPECT_EQ(first.Calls(), firstCalls);
    PV(UID_Release)(dialog);
    const int secondCalls = second.Calls();
    std::this_thread::sleep_for(3 * kLoopPeriod);
    EXPECT_EQ(second.Calls(), secondCalls);
  }
  // Without a handler nothing runs; without the running state Run answers False.
  {
    const PVDialogHandle dialog = Create();
    // A null handler is refused.
    EXPECT_EQ(PV(UID_Run)(dialog, nullptr, 0), 0);
    // "d" has no state of type 3, so Run cannot find its running state, answers False and never
    // calls the handler.
    const PVDialogHandle noRunning = PV(UID_CreateFromStream)(u"<dialogs><dialog name=\"d\"/></dialogs>", u"d");
    THandlerLog handler;
    EXPECT_EQ(PV(UID_Run)(noRunning, &Check, reinterpret_cast<intptr_t>(&handler)), 0);
    EXPECT_NE(FindLine(lib_.LogLines(), "TDialogRunner.Execute: cannot get id of ST_RUNNING."), -1);
    EXPECT_EQ(handler.Calls(), 0);
    PV(UID_Release)(dialog);
    PV(UID_Release)(noRunning);
  }
}

TEST_F(DialogsE2E, HandlesGoStaleAfterReleaseAndShutDown) {
  const PVDialogHandle released = Create();
  PV(UID_Release)(released);
  // The released handle is refused and logged with its number.
  EXPECT_EQ(PV(UID_SetName)(released, u"sign"), 0);
  EXPECT_NE(FindLine(lib_.LogLines(), "UID_SetName: unknown dialog handle " + std::to_string(released) + "."), -1);
  PV(UID_Release)(released);  // twice: logged, nothing else

  const PVDialogHandle running = Create();
  THandlerLog handler;
  ASSERT_EQ(PV(UID_Run)(running, &Check, reinterpret_cast<intptr_t>(&handler)), 1);
  ASSERT_TRUE(handler.WaitForCalls(1));
  // Shuts the library down while a runner is active; the log shows the dialog being destroyed
  // before FinalizeDLL exits.
  lib_.Function<FinalizeDLLFn>("FinalizeDLL")(1);
  const int calls = handler.Calls();
  // Shut down: every call fails until the library starts again.
  EXPECT_EQ(Create(), 0);
  EXPECT_NE(FindLine(lib_.LogLines(), "UID_CreateFromStream: the library is not started."), -1);
  auto lines = lib_.LogLines();
  EXPECT_TRUE(InOrder(lines, {"FinalizeDLL(True): entering.", "TDeviceDialog.Destroy: entering.",
                              "TDeviceDialog.Destroy: exiting.", "FinalizeDLL: step 13.", "FinalizeDLL: exiting."},
                      FindLine(lines, "FinalizeDLL(True): entering.")));
  // Restarts the library; control_ is kept, so only the GetDriverLong start runs again.
  Start();
  // A restart does not bring back handles from before the shutdown.
  EXPECT_EQ(PV(UID_SetState)(running, 1), 0);
  const PVDialogHandle fresh = Create();
  EXPECT_NE(fresh, 0);
  EXPECT_GT(fresh, running);  // never handed out twice
  EXPECT_EQ(PV(UID_SetState)(fresh, 1), 1);
  std::this_thread::sleep_for(3 * kLoopPeriod);
  // The old handler stays silent after the restart as well.
  EXPECT_EQ(handler.Calls(), calls);
  PV(UID_Release)(fresh);
}

TEST_F(DialogsE2E, CallInProgressKeepsItsDialogWhileAnotherThreadReleasesIt) {
  const PVDialogHandle dialog = Create();
  const uint32_t driver = NewestDriver();
  int32_t result = 0;
  ASSERT_EQ(PV(UID_DialogGetVariableId)(dialog, u"result", &result), 1);
  // Makes the dialog library's VariableGetValue linger, so the release below lands while the read
  // is still inside it.
  ASSERT_EQ(Control<DelayFn>("VgUiControlDelay")("VariableGetValue", 300), 0u);
  const PVChar16* untouched = u"untouched";
  const PVChar16* value = untouched;
  // Starts as 1 so that the 0 checked later must come from the call.
  PVBool ok = 1;
  std::thread reader([&] { ok = PV(UID_VariableGetValue)(dialog, result, &value); });
  // Release once the read is inside the dialog library.
  const std::string inside = "VariableGetValue " + std::to_string(driver);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Polls the journal until the read has entered the dialog library, or until kPatience has run
  // out.
  while (JournalCount(inside) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(JournalCount(inside), 1);
  PV(UID_Release)(dialog);
  // The handle is invalid as soon as Release returns, even while the read is still in progress.
  EXPECT_EQ(PV(UID_SetName)(dialog, u"sign"), 0);  // invalid at once
  reader.join();
  // The read ends inside a live object; its text went with the dialog, so it is not handed out.
  EXPECT_EQ(ok, 0);
  // The out-pointer keeps the caller's value: the text the read produced went with the dialog.
  EXPECT_EQ(value, untouched);
  EXPECT_TRUE(InOrder(lib_.LogLines(), {"TDeviceDialog.VariableGetValue: exiting, result = True",
                                        "UID_VariableGetValue: dialog handle " + std::to_string(dialog) +
                                            " was released during the call.",
                                        "TDeviceDialog.Destroy: exiting."}));
  // Clears the delay so that later reads answer at once again.
  ASSERT_EQ(Control<DelayFn>("VgUiControlDelay")("VariableGetValue", 0), 0u);
}

TEST_F(DialogsE2E, UnloadingTheLibraryStopsARunningDialog) {
  const PVDialogHandle dialog = Create();
  THandlerLog handler;
  ASSERT_EQ(PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&handler)), 1);
  ASSERT_TRUE(handler.WaitForCalls(1));
  lib_.Unload();  // process detach: the runner is stopped and joined
  // Read after the unload: the runner has been joined, so no call may follow.
  const int calls = handler.Calls();
  std::this_thread::sleep_for(3 * kLoopPeriod);
  EXPECT_EQ(handler.Calls(), calls);
  EXPECT_TRUE(InOrder(lib_.LogLines(), {"Init: starting finalization.", "TDeviceDialog.Destroy: entering.",
                                        "TDeviceDialog.Destroy: exiting.", "Init: unit finaized."}));
}

// Shut-down races played by a host of their own, watched from outside: it
// must neither crash nor hang.
TEST(DialogsShutDownE2E, RunnersAndHandlersAroundShutDownAndUnload) {
  // Each scenario runs in a host process of its own, so a crash or a hang shows up as an exit
  // status or a timeout instead of taking down this test.
  struct Case {
    const char* scenario;
    std::vector<std::string> lines;  // in the host's log, in this order; "{lib}" is the library's folder
  };
  const Case cases[] = {
      // dlclose while a handler is busy until the unload waits for it (its code goes at once after).
      {"unload-in-handler",
       {"Init: starting finalization.",
        "TRunnerGraveyard.JoinAll: a dialog runner is still in its check handler; waiting for it to return.",
        "TDeviceDialog.Destroy: exiting.", "Init: unit finaized."}},
      // exit() while a handler never returns: the exit does not wait for it; the libraries stay mapped.
      {"exit-in-handler",
       {"Init: starting finalization.", "TDialogTable.Close: a dialog runner or call did not end; kept loaded: "
                                        "{lib}/libpvpad.so, {lib}/libvgUiDriver.so."}},
      // A Run waiting for a busy runner when FinalizeDLL comes starts no runner any more.
      {"run-races-finalize",
       {"FinalizeDLL(True): entering.", "TDeviceDialog.Run: the dialog is released.", "FinalizeDLL: exiting."}},
      // Two handlers releasing each other's dialog both return.
      {"cross-release", {"FinalizeDLL: exiting."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    TInstalledLibrary lib;
    // The host's stderr goes to this file through the spawn actions (fd 2) and is printed with any
    // failure.
    const std::string errors = lib.Folder() + "/host-stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // PVPAD_DIALOG_HOST is the host program's path. The host gets the scenario name and the
    // library's folder as its arguments.
    std::string program = PVPAD_DIALOG_HOST, scenario = c.scenario, folder = lib.Folder();
    char* argv[] = {program.data(), scenario.data(), folder.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool hung = true;
    // Polls with WNOHANG every 20 ms for up to 40 s, so a hanging host cannot block the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        hung = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (hung) {
      // Kills a hung host and reaps it, so that status is filled in and no zombie is left.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(hung) << said;
    // Only a normal exit with status 0 passes. The message tells a signal apart from a nonzero
    // exit code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "exit status " +
                                                                                      std::to_string(WEXITSTATUS(status)))
        << "\n" << said;
    std::vector<std::string> expected = c.lines;
    for (std::string& line : expected) {
      // Replaces every "{lib}" with the folder; the exit-in-handler line holds two of them.
      for (size_t at; (at = line.find("{lib}")) != std::string::npos;) line.replace(at, 5, lib.Folder());
    }
    EXPECT_TRUE(InOrder(lib.LogLines(), expected));
  }
}

// A library that is loaded but never started refuses every UID_ call, and its log has no
// InitializeDLL start: loading alone does not start it.
TEST_F(DialogsE2E, BeforeStartUpEveryCallFails) {
  TInstalledLibrary fresh;
  fresh.Load();
  auto create = fresh.Function<decltype(&::UID_CreateFromStream)>("UID_CreateFromStream");
  auto setName = fresh.Function<decltype(&::UID_SetName)>("UID_SetName");
  auto release = fresh.Function<decltype(&::UID_Release)>("UID_Release");
  EXPECT_EQ(create(kConfig, u"sign"), 0);
  EXPECT_EQ(setName(1, u"sign"), 0);
  // A release before startup must be harmless; it is only logged.
  release(1);
  const auto lines = fresh.LogLines();
  EXPECT_NE(FindLine(lines, "UID_CreateFromStream: the library is not started."), -1);
  EXPECT_NE(FindLine(lines, "UID_SetName: the library is not started."), -1);
  EXPECT_EQ(FindLine(lines, "InitializeDLL: start."), -1);
}

TEST_F(DialogsE2E, SeveralDialogsOnSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  // Counts any failed step across all threads; it is atomic because every thread increments it.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread owns one dialog, and its handler reads that dialog's "result" on every
      // question while the thread writes it.
      const PVDialogHandle dialog = Create();
      if (dialog == 0) {
        ++wrong;
        return;
      }
      int32_t result = 0;
      if (!PV(UID_DialogGetVariableId)(dialog, u"result", &result)) ++wrong;
      THandlerLog handler;
      handler.answer = [&](PVDialogHandle h) {
        const PVChar16* value = nullptr;
        return PV(UID_VariableGetValue)(h, result, &value) != 0;
      };
      if (!PV(UID_Run)(dialog, &Check, reinterpret_cast<intptr_t>(&handler))) ++wrong;
      for (int i = 0; i < kRounds; ++i) {
        // The text holds the thread's digit and the round modulo 10, so a value that came from
        // another thread's dialog would not match.
        const std::u16string value = u"thread " + std::u16string(1, char16_t(u'0' + t)) + u" round " +
                                     std::u16string(1, char16_t(u'0' + i % 10));
        if (!PV(UID_VariableSetValue)(dialog, result, value.c_str())) ++wrong;
        const PVChar16* read = nullptr;
        // Each write must read back exactly, even while the runner and the other threads call into
        // the library.
        if (!PV(UID_VariableGetValue)(dialog, result, &read) || std::u16string(read) != value) ++wrong;
      }
      // The runner must have asked at least once before the dialog is released.
      if (!handler.WaitForCalls(1)) ++wrong;
      PV(UID_Release)(dialog);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

#undef PV

}  // namespace
}  // namespace pvpad::e2e
