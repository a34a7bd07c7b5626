// The colour pads' document viewer and dialog scripts through the exported
// API of the installed library and the virtual colour pads: the Dialog
// exports, the built-in scripts' bytes, pages shown outside a capture, the
// display buttons, the display-button callbacks on the pad's poll thread,
// and the viewer's hand-overs to a capture, the configuration and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HidPadHost.h"
#include "WaitUntil.h"

namespace pvpad::e2e {
namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<uint8_t>;

// Drives the installed library's Dialog and LCDImage exports against one virtual colour pad per
// test, and checks what reached the pad by reading back its command log, where byte 1 of each
// command is its number and byte 2 often a sub-command. TViewerHost binds the exports by name and
// sorts that log into host commands, scripts and mode switches. Configure must run before anything
// that uses its pad id. Display-button callbacks are plain functions that reach the current
// TCallbackLog through gCallbackLog. The fixture points gCallbackLog at its own log, and tests
// with a local log repoint it and restore the fixture's log only after shutting the library down.
// Every wait polls the log or the callback list with a time limit instead of blocking.
const THidKind kColourKinds[] = {
    {11, "vireoGlyph Tinzel M", "0211", false},
    {12, "vireoGlyph Tinzel M2", "0212", false},
    {14, "vireoGlyph Purevon", "0214", false},
    {15, "vireoGlyph Plushen", "0215", false},
};
// kPlushen is the last of the colour kinds and the pad most tests use; kRoamix stays out of
// kColourKinds because the tests treat it as the pad with no viewer.
const THidKind kPlushen = kColourKinds[3];
const THidKind kRoamix = {13, "vireoGlyph Roamix", "0213", false};

// kMetaId goes out low byte first in commands and variable records, so tests look for 0x07, 0x56,
// 0x34, 0x12 right after the sub-command byte.
constexpr int32_t kMetaId = 0x12345607;
constexpr char kScriptFile[] = "form.vgs";

// A host picture at 24 bits, rows top to bottom, bytes B, G, R.
struct THostPicture {
  int Width, Height;
  TBytes Pixels;
  // Handle holds Pixels.data(), so it stays valid only while this object's Pixels is neither
  // resized nor replaced.
  PVBitmap Handle{};
  // Blue rises with x from 0 to 255 and green with y, while red alternates between 250 and 10 in
  // 8-by-8 cells, so neighbouring rows and columns differ; std::max(1, ...) keeps a width or
  // height of 1 from dividing by zero.
  THostPicture(int w, int h) : Width(w), Height(h), Pixels(size_t(w) * size_t(h) * 3) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &Pixels[(size_t(y) * size_t(w) + size_t(x)) * 3];
        p[0] = uint8_t(x * 255 / std::max(1, w - 1));  // blue
        p[1] = uint8_t(y * 255 / std::max(1, h - 1));  // green
        // Example: at (9, 0) the cell sum is 1 + 0, odd, so red is 250; at (0, 0) it is even, so
        // red is 10.
        p[2] = uint8_t((x / 8 + y / 8) % 2 ? 250 : 10);
      }
    // The stride is exactly w * 3 with no row padding, which matches the layout the loops wrote;
    // the first field carries the struct's own size.
    Handle = PVBitmap{sizeof(PVBitmap), w, h, w * 3, 24, Pixels.data()};
  }
  // The pad's 5-6-5 code of a pixel: blue 15-11, green 10-5, red 4-0.
  uint16_t Code(int x, int y) const {
    const uint8_t* p = &Pixels[(size_t(y) * size_t(Width) + size_t(x)) * 3];
    // Each channel keeps only its top bits: 5 of blue, 6 of green and 5 of red. For pixel (63, 0)
    // of the 64x48 picture, blue 255 gives 31 << 11, green 0 gives 0, and red 250 (cell 7 + 0,
    // odd) gives 31, so the code is 0xF81F.
    return uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
  }
};

// A host of the installed library with one pad of the given kind.
class TViewerHost : public THidPadHost {
 public:
  // The pads text lists one pad of the given kind, but the host has no pad id to talk to until
  // Configure runs.
  explicit TViewerHost(const THidKind& kind) : THidPadHost(HidPadsText(kind, ""), std::string()), Kind(kind) {}

// Each PVPAD_HOST_FN member has the exact pointer type of the export of the same name and is
// looked up by Function from that name when the host is built, so every call through it is
// type-checked against the export's declaration.
#define PVPAD_HOST_FN(name) decltype(&::name) name = Function<decltype(&::name)>(#name)
  PVPAD_HOST_FN(DialogLoadScript);
  PVPAD_HOST_FN(DialogExecuteScript);
  PVPAD_HOST_FN(DialogGetLastEvent);
  PVPAD_HOST_FN(DialogReadData);
  PVPAD_HOST_FN(DialogWriteData);
  PVPAD_HOST_FN(DialogSetButtonGrayed);
  PVPAD_HOST_FN(DialogSetGuiElement);
  PVPAD_HOST_FN(DialogClear);
  PVPAD_HOST_FN(LCDImageEx);
  PVPAD_HOST_FN(LCDImageExR);
  PVPAD_HOST_FN(configurePad);
  PVPAD_HOST_FN(FinalizeDLL);
  PVPAD_HOST_FN(SetDriverString);
#undef PVPAD_HOST_FN

  // Passes the settings to setPadSettings as short text, fails the test if that returns 0, then
  // records the pad id; the NoPad case below relies on pad staying 0 when no pad is found.
  void Configure(const std::string& settings) {
    ShortText s = Short(settings), r = Short("");
    ASSERT_NE(setPadSettings(s.data(), r.data()), 0);
    pad = Pad();
  }
  void Configure() { Configure(HidSettings(Kind)); }

  // Returns the virtual pad's whole command log in the order sent, each entry cut to its reported
  // length and at most 65 bytes, so callers pass a count taken earlier to see only later commands.
  std::vector<TBytes> Commands() {
    auto count = PadCom<decltype(&PvVirtualCommandCount)>("PvVirtualCommandCount");
    auto get = PadCom<decltype(&PvVirtualGetCommand)>("PvVirtualGetCommand");
    uint32_t n = 0;
    EXPECT_EQ(count(pad, &n), 0u);
    std::vector<TBytes> out;
    for (uint32_t i = 0; i < n; ++i) {
      TBytes data(65);
      uint32_t length = 0;
      uint64_t stamp = 0;
      EXPECT_EQ(get(pad, i, data.data(), 65, &length, &stamp), 0u);
      data.resize(std::min<uint32_t>(length, 65));
      out.push_back(data);
    }
    return out;
  }
  // The commands with byte 1 `command` sent since `from`.
  std::vector<TBytes> Sent(int command, size_t from = 0) {
    std::vector<TBytes> out;
    const std::vector<TBytes> all = Commands();
    // The size test guarantees byte 2 exists for callers that read a sub-command.
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].size() > 2 && all[i][1] == command) out.push_back(all[i]);
    return out;
  }
  // A `from` past the end yields an empty list instead of an error.
  std::vector<TBytes> Since(size_t from) {
    std::vector<TBytes> all = Commands();
    all.erase(all.begin(), all.begin() + long(std::min(from, all.size())));
    return all;
  }
  // What the host's calls sent since `from`, without the poll's questions
  // (status 39 and last event 220/1) in view and dialog modes.
  std::vector<TBytes> HostCommands(size_t from) {
    std::vector<TBytes> out = Since(from);
    // Dropping the poll thread's status 39 and event question 220/1 keeps the counts independent
    // of how many poll cycles ran during a call.
    std::erase_if(out, [](const TBytes& c) { return c[1] == 39 || (c[1] == 220 && c[2] == 1); });
    return out;
  }
  size_t HostSent(size_t from) { return HostCommands(from).size(); }
  // The loads and scripts (220/0) since `from`: the poll asks 220/1 meanwhile.
  std::vector<TBytes> Scripts(size_t from = 0) {
    std::vector<TBytes> out = Sent(220, from);
    // Example: a DialogGetLastEvent or a poll question goes out as 220/1 and is dropped, while
    // loads and built-in scripts go out as 220/0 and stay.
    std::erase_if(out, [](const TBytes& c) { return c[2] != 0; });
    return out;
  }
  // (mode, sub-mode) of every mode command since `from`.
  std::vector<std::pair<int, int>> Modes(size_t from = 0) {
    std::vector<std::pair<int, int>> out;
    // Mode commands are command 1, with mode and sub-mode in bytes 2 and 3; the tests expect (1,
    // 0) for the stand-by of a close and (5, 0) or (5, 1) for a page's view.
    for (const TBytes& c : Sent(1, from)) out.emplace_back(c[2], c[3]);
    return out;
  }
  TBytes DialogLog() { return Data(pad, PVV_DATA_DIALOG_LOG); }
  void SetFile(const std::string& name, const TBytes& bytes) {
    EXPECT_EQ(PadCom<decltype(&PvVirtualSetFile)>("PvVirtualSetFile")(pad, name.c_str(), 1, bytes.data(),
                                                                      uint32_t(bytes.size())),
              0u);
  }
  // Offers a buffer of 1 << 20 codes, enough for 1024 by 1024 pixels, and on success trims it to w
  // * h so callers can compare whole vectors; on failure codes is left at its full zeroed size.
  bool NamedBitmap(const std::string& name, uint32_t& w, uint32_t& h, std::vector<uint16_t>& codes) {
    auto get = PadCom<decltype(&PvVirtualGetNamedBitmap)>("PvVirtualGetNamedBitmap");
    codes.assign(1 << 20, 0);
    if (get(pad, name.c_str(), &w, &h, codes.data(), uint32_t(codes.size())) != 0) return false;
    codes.resize(size_t(w) * h);
    return true;
  }
  // Sets the next answer the virtual pad gives, so a test can put a reply with other ids in front
  // of a read.
  void QueueAnswer(const TBytes& answer) {
    EXPECT_EQ(PadCom<decltype(&PvVirtualQueueAnswer)>("PvVirtualQueueAnswer")(pad, answer.data(),
                                                                              uint32_t(answer.size())),
              0u);
  }
  // A variable record of the pad's script.
  void SetVariable(int32_t meta, int32_t var, uint8_t type, uint32_t value) {
    // Builds a 13-byte record: meta id in bytes 0-3 and variable id in bytes 4-7, both low byte
    // first, type in byte 8, value in bytes 9-12. Example: meta 0x12345607, var 3, type 2, value
    // 42 gives 07 56 34 12, 03 00 00 00, 02, 2A 00 00 00.
    TBytes r(13);
    for (int i = 0; i < 4; ++i) {
      r[i] = uint8_t(uint32_t(meta) >> (8 * i));
      r[4 + i] = uint8_t(uint32_t(var) >> (8 * i));
      r[9 + i] = uint8_t(value >> (8 * i));
    }
    r[8] = type;
    SetData(pad, PVV_DATA_DIALOG_VARS, r);
  }
  // Opens the viewer with a kind-2 page of this host's 64x48 picture; LCDImageEx returns 0 when
  // the page is shown.
  bool OpenViewer() { return LCDImageEx(2, 0, 0, &Picture.Handle) == 0; }
  // Answers the driver read, as its pad-data log shows them (it outlives shut-down).
  size_t AnswersRead(const std::string& commandAndParam) {
    // Reads the pad-data file from disk, so counts still work after FinalizeDLL; each matching
    // line is one answer received for that command and parameter.
    const auto lines = ReadLog(PadDataFile());
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find("Feature report received. " + commandAndParam + ",") != std::string::npos;
    }));
  }
  // Matches on a line's end, so the text must be the tail of a log line, not a piece from its
  // middle.
  bool LogHas(const std::string& text) {
    const auto lines = LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return EndsWith(l, text); });
  }

  THidKind Kind;
  uint32_t pad = 0;
  // Every OpenViewer sends this picture; at 2 bytes per pad pixel it needs 64 * 48 * 2 = 6144
  // bytes of pad RAM.
  THostPicture Picture{64, 48};
};

// The calls the display-button callbacks got, with their user and thread.
struct TCallbackLog {
  // The mutex guards Calls and both hooks, because callbacks arrive on the poll thread while the
  // test thread reads copies through Get.
  std::mutex m;
  struct TCall {
    void* User;
    int32_t Code, Event;
    std::thread::id Thread;
    int Which;
  };
  std::vector<TCall> Calls;
  std::function<void()> Then;  // run once by the second callback, the poll's last call of a cycle
  std::function<void()> First;  // run once by the first callback
  void Add(void* user, int32_t code, int32_t event, int which) {
    std::function<void()> then;
    {
      std::scoped_lock hold(m);
      Calls.push_back({user, code, event, std::this_thread::get_id(), which});
      // std::exchange takes the hook and leaves nullptr in its place, so each hook runs at most
      // once even if more presses arrive.
      then = std::exchange(which == 2 ? Then : First, nullptr);
    }
    // The hook runs after the lock is released, because hooks call Get, wait, or shut the library
    // down; Get takes the same non-recursive mutex, so running the hook inside the lock would
    // deadlock.
    if (then) then();
  }
  std::vector<TCall> Get() {
    std::scoped_lock hold(m);
    return Calls;
  }
  // Checks every 5 ms and returns false once the limit passes with fewer than n calls.
  bool WaitCount(size_t n, std::chrono::milliseconds limit = test::kHangGuard) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Get().size() < n)
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(5ms);
    return true;
  }
};
// The callbacks are plain function pointers handed to the library, so this atomic global is their
// only route to the current log; while it is null, a late call from a poll thread records nothing.
std::atomic<TCallbackLog*> gCallbackLog{nullptr};
void FirstCallback(void* user, int32_t code, int32_t event) {
  if (TCallbackLog* log = gCallbackLog.load()) log->Add(user, code, event, 1);
}
void SecondCallback(void* user, int32_t code, int32_t event) {
  if (TCallbackLog* log = gCallbackLog.load()) log->Add(user, code, event, 2);
}

class HidDocViewerTest : public ::testing::Test {
 protected:
  // SetUp routes the callbacks to the fixture's own log, and TearDown clears the pointer so later
  // calls never touch a finished fixture.
  void SetUp() override { gCallbackLog = &callbacks; }
  void TearDown() override { gCallbackLog = nullptr; }
  // Both callbacks and the user pointer go in as integers through SetDriverLong; the tests then
  // check that each call's User equals &user.
  void InstallCallbacks(TViewerHost& host) {
    host.SetDriverLong(PVPAD_LONG_LCD_BUTTON_CALLBACK, reinterpret_cast<intptr_t>(&FirstCallback));
    host.SetDriverLong(PVPAD_LONG_LCD_BUTTON_CALLBACK2, reinterpret_cast<intptr_t>(&SecondCallback));
    host.SetDriverLong(PVPAD_LONG_LCD_BUTTON_USER_DATA, reinterpret_cast<intptr_t>(&user));
  }
  TCallbackLog callbacks;
  int user = 0;
};

// ---- The eight exports ------------------------------------------------------

enum class TPadState { NoPad, Roamix, Closed, Open };

// Calls each of the eight exports in each of the four pad states, with a fresh host every time,
// and checks the result, what was sent and whether the viewer is open afterwards.
TEST_F(HidDocViewerTest, TheEightExportsByPadAndViewer) {
  struct TExport {
    const char* name;
    std::function<PVBool(TViewerHost&)> call;
    bool opensViewer;
    bool answersOnOpenViewer;
    int command;  // what an answering call sends (0: nothing)
  };
  const TExport exports[] = {
      {"DialogLoadScript", [](TViewerHost& h) { return h.DialogLoadScript(kMetaId, 0, kScriptFile); }, true, true, 220},
      {"DialogExecuteScript", [](TViewerHost& h) { return h.DialogExecuteScript(); }, true, true, 1},
      {"DialogGetLastEvent",
       [](TViewerHost& h) {
         int32_t e = -5;
         return h.DialogGetLastEvent(&e);
       },
       false, true, 220},
      {"DialogReadData",
       [](TViewerHost& h) {
         int32_t d = 0;
         return h.DialogReadData(kMetaId, 3, &d);
       },
       false, true, 220},
      {"DialogWriteData", [](TViewerHost& h) { return h.DialogWriteData(kMetaId, 3, 9); }, false, false, 0},
      {"DialogSetButtonGrayed", [](TViewerHost& h) { return h.DialogSetButtonGrayed(kMetaId); }, false, true, 220},
      {"DialogSetGuiElement", [](TViewerHost& h) { return h.DialogSetGuiElement(kMetaId); }, false, true, 220},
      {"DialogClear", [](TViewerHost& h) { return h.DialogClear(); }, false, true, 220},
  };
  for (const TPadState state : {TPadState::NoPad, TPadState::Roamix, TPadState::Closed, TPadState::Open}) {
    for (const TExport& e : exports) {
      SCOPED_TRACE(std::string(e.name) + " in state " + std::to_string(int(state)));
      // The Roamix state uses the monochrome kind, and every other state uses Plushen.
      TViewerHost host(state == TPadState::Roamix ? kRoamix : kPlushen);
      if (state == TPadState::NoPad)
        host.Configure("000000000000000000No Pad");
      else
        host.Configure();
      if (state == TPadState::Closed || state == TPadState::Open) {
        // The Closed and Open states get the script file and variable 3 of kMetaId (type 2, value
        // 42), so loads and reads can succeed.
        host.SetFile(kScriptFile, {1, 2, 3});
        host.SetVariable(kMetaId, 3, 2, 42);
      }
      if (state == TPadState::Open) {
        ASSERT_TRUE(host.OpenViewer());
      }
      const size_t before = host.pad ? host.Commands().size() : 0;
      // Example: DialogLoadScript succeeds when Closed because it opens the viewer, and also when
      // Open; DialogWriteData fails in every state; DialogGetLastEvent succeeds only when Open.
      const bool expected = (state == TPadState::Open && e.answersOnOpenViewer) ||
                            (state == TPadState::Closed && e.opensViewer);
      EXPECT_EQ(e.call(host) != 0, expected);
      // With no pad id there is no command log to inspect.
      if (!host.pad) continue;
      const size_t sentNow = host.HostSent(before);
      if (state == TPadState::NoPad || state == TPadState::Roamix) {
        EXPECT_EQ(sentNow, 0u);
      }
      if (expected && e.command) {
        EXPECT_FALSE(host.Sent(e.command, before).empty());
      }
      // A failing call on a closed viewer must not open it, since anything it sent would be that
      // opening.
      if (!expected && state == TPadState::Closed) {
        EXPECT_EQ(sentNow, 0u) << "the viewer opened";
      }
      if (e.command == 0) {
        EXPECT_EQ(sentNow, 0u);
      }
      // Is the viewer open now? DialogGetLastEvent needs it and opens none.
      int32_t event = 0;
      // DialogGetLastEvent works as the probe because it succeeds only with the viewer open and
      // never opens one; its own 220/1 goes out after the checks above.
      const bool openAfter = host.DialogGetLastEvent(&event) != 0;
      // DialogClear is the only export expected to close an open viewer, and a closed viewer is
      // open afterwards only if the export opens it.
      const bool expectOpen = (state == TPadState::Open && std::string(e.name) != "DialogClear") ||
                              (state == TPadState::Closed && e.opensViewer);
      EXPECT_EQ(openAfter, expectOpen);
    }
  }
}

// ---- The scripts' bytes -----------------------------------------------------

TEST_F(HidDocViewerTest, BuiltinScriptsSendTheLiteralBytes) {
  TViewerHost host(kPlushen);
  host.Configure();
  ASSERT_TRUE(host.OpenViewer());
  ASSERT_NE(host.DialogSetButtonGrayed(kMetaId), 0);
  ASSERT_NE(host.DialogSetGuiElement(kMetaId), 0);
  ASSERT_NE(host.DialogClear(), 0);
  // Bytes 2 on of each command 220, as the pad's engine logged them.
  const TBytes log = host.DialogLog();
  const TBytes head = {0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  const TBytes expected[] = {
      {0x02, 0x20, 0x00, 0x00, 0x03, 0x11, 0x00, 0x07, 0x00, 0x08, 0x00, 0x03, 0x11, 0x00, 0x07, 0x00, 0x0F,
       0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x02, 0x00, 0x00, 0x02, 0xE0, 0x01, 0x00, 0x00},
      {0x02, 0x07, 0x02, 0x03, 0x02, 0x07, 0x56, 0x34, 0x12},
      {0x02, 0x04, 0x02, 0x00, 0x00, 0x00},
  };
  // The poll's event questions (sub-command 1) go between them.
  std::vector<TBytes> scripts;
  // Records are taken in 63-byte steps, and a first byte of 0 marks a script's sub-command, so the
  // event questions are passed over; a trailing piece shorter than 63 bytes is ignored.
  for (size_t at = 0; at + 63 <= log.size(); at += 63)
    if (log[at] == 0) scripts.emplace_back(log.begin() + long(at), log.begin() + long(at + 63));
  ASSERT_EQ(scripts.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Each expected record is the shared head, then the script's own bytes, then zeros up to 63
    // bytes.
    TBytes want = head;
    want.insert(want.end(), expected[i].begin(), expected[i].end());
    want.resize(63, 0);
    EXPECT_EQ(scripts[i], want) << "script " << i;
  }
}

TEST_F(HidDocViewerTest, LoadScriptNamesAndTheScriptState) {
  struct Case {
    std::string name;
    int64_t delay;
    bool loads;
  };
  // The 19-character file exists in both cases, so the 20-character name fails on its length
  // alone.
  const Case cases[] = {
      {"abcdefghijklmnopqrs", 300, true},    // 19 characters, running after 300 ms
      {"abcdefghijklmnopqrst", 0, false},    // 20: refused before anything is sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TViewerHost host(kPlushen);
    host.Configure();
    host.SetFile(c.name.substr(0, 19), {1});
    // A delay of 300 ms makes the pad run the script late, so the load must wait for it instead of
    // finishing on the send.
    host.SetValue(host.pad, PVV_VALUE_SCRIPT_DELAY, c.delay);
    ASSERT_TRUE(host.OpenViewer());
    const size_t before = host.Commands().size();
    EXPECT_EQ(host.DialogLoadScript(kMetaId, 0, c.name.c_str()) != 0, c.loads);
    const std::vector<TBytes> sent = host.Scripts(before);
    if (c.loads) {
      ASSERT_EQ(sent.size(), 1u);
      // Bytes 2 to 7 are sub-command 0, then kMetaId low byte first, then 0 from
      // DialogLoadScript's second argument.
      EXPECT_EQ(TBytes(sent[0].begin() + 2, sent[0].begin() + 8), (TBytes{0, 0x07, 0x56, 0x34, 0x12, 0}));
      // The name is read as a C string from byte 8, so a terminating zero must follow it inside
      // the 65-byte command.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 8)), c.name);
      EXPECT_TRUE(host.LogHas("THidInputVGTinzelMBase.DialogLoadScript: succeeded."));
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_TRUE(host.LogHas("THidInputVGTinzelMBase.DialogExecuteScript: file Name is too long: " + c.name));
      // Beside the poll's questions nothing but the mode switches.
      for (const TBytes& cmd : host.HostCommands(before)) EXPECT_EQ(cmd[1], 1) << int(cmd[1]);
    }
  }
}

TEST_F(HidDocViewerTest, LoadFromTheBufferWithANullName) {
  TViewerHost host(kPlushen);
  host.Configure();
  ASSERT_TRUE(host.OpenViewer());  // the page went through the pad's buffer
  const size_t before = host.Commands().size();
  // With 1 as the second argument and no name, the load uses the page already in the pad's buffer;
  // byte 7 carries that 1 and byte 8 the zero of the empty name.
  EXPECT_NE(host.DialogLoadScript(kMetaId, 1, nullptr), 0);
  const std::vector<TBytes> sent = host.Scripts(before);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(TBytes(sent[0].begin() + 2, sent[0].begin() + 9), (TBytes{0, 0x07, 0x56, 0x34, 0x12, 1, 0}));
}

TEST_F(HidDocViewerTest, ALoadTimesOutWhenTheScriptNeverRuns) {
  TViewerHost host(kPlushen);
  host.Configure();
  host.SetFile(kScriptFile, {1});
  // A delay of -1 keeps the script from ever running, so the load can only end through its wait
  // limit.
  host.SetValue(host.pad, PVV_VALUE_SCRIPT_DELAY, -1);
  ASSERT_TRUE(host.OpenViewer());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.DialogLoadScript(kMetaId, 0, kScriptFile), 0);
  // The load keeps waiting for at least 9 s before it gives up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
  EXPECT_TRUE(host.LogHas("THidInputVGTinzelMBase.DialogLoadScript: timed out."));
}

TEST_F(HidDocViewerTest, ReadDataByTypeAndForeignAnswers) {
  TViewerHost host(kPlushen);
  host.Configure();
  ASSERT_TRUE(host.OpenViewer());
  struct Case {
    uint8_t type;
    bool ok;
    int32_t value;
  };
  // Each case stores 0x12345678 with a type: type 0 reads back its low byte 0x78, type 1 its low
  // 16 bits 0x5678, type 2 all 32 bits, and type 3 makes the read fail.
  for (const Case& c : {Case{0, true, 0x78}, Case{1, true, 0x5678}, Case{2, true, 0x12345678}, Case{3, false, 0}}) {
    host.SetVariable(kMetaId, 3, c.type, 0x12345678);
    int32_t data = -1;
    EXPECT_EQ(host.DialogReadData(kMetaId, 3, &data) != 0, c.ok) << int(c.type);
    if (c.ok) {
      EXPECT_EQ(data, c.value) << int(c.type);
    }
  }
  // A pad answering for other ids: the pad's own answer (unknown pair) fails.
  host.SetVariable(kMetaId, 4, 2, 1);
  // Both queued answers are 220/0 records that differ from the read's pair of kMetaId and variable
  // 3: foreignVar names variable 9, and foreignMeta names a meta id with 0x08 as its low byte. The
  // read must reject both and leave data at -1.
  const TBytes foreignVar = {0, 220, 0, 0x07, 0x56, 0x34, 0x12, 9, 0, 0, 0, 2, 1, 0, 0, 0};
  const TBytes foreignMeta = {0, 220, 0, 0x08, 0x56, 0x34, 0x12, 3, 0, 0, 0, 2, 1, 0, 0, 0};
  for (const TBytes& answer : {foreignVar, foreignMeta}) {
    host.QueueAnswer(answer);
    int32_t data = -1;
    EXPECT_EQ(host.DialogReadData(kMetaId, 3, &data), 0);
    EXPECT_EQ(data, -1);
  }
}

// ---- Pages ------------------------------------------------------------------

class HidDocViewerPageTest : public ::testing::TestWithParam<THidKind> {};

TEST_P(HidDocViewerPageTest, PagesShowOutsideACapture) {
  // Kinds 2 and 3 are both page kinds of LCDImageEx; kind 3 ends in sub-mode 1 and kind 2 in
  // sub-mode 0.
  for (const int kind : {2, 3}) {
    SCOPED_TRACE(kind);
    TViewerHost host(GetParam());
    host.Configure();
    const std::string text = "Page 1/3";
    // The document text is set before the page is shown and must come back as the start of the
    // pad's page-text data.
    host.SetDriverString(PVPAD_SET_STRING_DOCUMENT_TEXT, text.c_str());
    const THostPicture picture(40, 30);
    // No capture is running, so the page shows directly and LCDImageEx returns 0.
    EXPECT_EQ(host.LCDImageEx(uint16_t(kind), 0, 0, &picture.Handle), 0);
    uint32_t w = 0, h = 0;
    std::vector<uint16_t> codes;
    ASSERT_TRUE(host.NamedBitmap("Bmp_PdfPage", w, h, codes));
    ASSERT_EQ(w, 40u);
    ASSERT_EQ(h, 30u);
    // Every pixel must arrive as the 5-6-5 code that Code computes, so any swap of channels or
    // rows fails at the first pixel that differs.
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(codes[size_t(y) * 40 + size_t(x)], picture.Code(x, y)) << x << "," << y;
    const TBytes pageText = host.Data(host.pad, PVV_DATA_PAGE_TEXT);
    EXPECT_EQ(std::string(pageText.begin(), pageText.end()).substr(0, text.size()), text);
    const auto modes = host.Modes();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.back(), std::make_pair(5, kind == 3 ? 1 : 0));
  }
}

// Runs the page test once for each entry of kColourKinds.
INSTANTIATE_TEST_SUITE_P(ColourKinds, HidDocViewerPageTest, ::testing::ValuesIn(kColourKinds));

TEST_F(HidDocViewerTest, PageResultsAndTheNullPicture) {
  TViewerHost host(kPlushen);
  host.Configure();
  // The null picture closes an open viewer with stand-by.
  ASSERT_EQ(host.LCDImageEx(2, 0, 0, &host.Picture.Handle), 0);
  const size_t before = host.Commands().size();
  // LCDImageExR with a null picture returns 1 and sends exactly one mode command, the stand-by (1,
  // 0).
  EXPECT_EQ(host.LCDImageExR(2, 0, 0, nullptr), 1);
  EXPECT_EQ(host.Modes(before), (std::vector<std::pair<int, int>>{{1, 0}}));
  int32_t event = 0;
  EXPECT_EQ(host.DialogGetLastEvent(&event), 0);  // closed
  // A page above the pad's free RAM (learnt once): nothing sent but the RAM query.
  host.SetValue(host.pad, PVV_VALUE_FREE_RAM, 1000);  // less than 64 x 48 x 2
  // With 1000 bytes free, the 6144-byte page does not fit, so the result is 2 and no command 100
  // is sent.
  EXPECT_EQ(host.LCDImageEx(3, 0, 0, &host.Picture.Handle), 2);
  EXPECT_TRUE(host.Sent(100, before).empty());
  // A monochrome pad has no viewer.
  TViewerHost roamix(kRoamix);
  roamix.Configure();
  // On the monochrome pad both page kinds return 1 and send nothing at all.
  EXPECT_EQ(roamix.LCDImageEx(2, 0, 0, &roamix.Picture.Handle), 1);
  EXPECT_EQ(roamix.LCDImageEx(3, 0, 0, &roamix.Picture.Handle), 1);
  EXPECT_TRUE(roamix.Commands().empty());
}

// ---- Display buttons --------------------------------------------------------

TEST_F(HidDocViewerTest, DisplayButtonsById38) {
  TViewerHost host(kPlushen);
  host.Configure();
  struct Case {
    intptr_t value;
    TBytes sent;  // bytes 1-3 of command 212; empty: nothing
  };
  // Each value packs the button id in its high 16 bits and the enable state in its low 16; the
  // command carries the id and a 0 or 1 byte. Example: (200 << 16) | 0x100 is 0xC80100, and its
  // low half 0x100 is non-zero, so byte 3 is 1. Ids 199 and 456 send nothing.
  const Case cases[] = {
      {(202 << 16) | 1, {212, 202, 1}},
      {(203 << 16) | 0, {212, 203, 0}},
      {(200 << 16) | 0x100, {212, 200, 1}},  // any non-zero low half enables
      {(199 << 16) | 1, {}},
      {intptr_t(0x1C8) << 16 | 1, {}},  // 456: beyond the pad's 8-bit code
  };
  for (const Case& c : cases) {
    // Each case counts only the commands sent after its own call began.
    const size_t before = host.pad ? host.Commands().size() : 0;
    host.SetDriverLong(PVPAD_LONG_DOC_VIEWER_BUTTON, c.value);
    const std::vector<TBytes> sent = host.Sent(212, before);
    if (c.sent.empty()) {
      EXPECT_TRUE(sent.empty()) << c.value;
    } else {
      ASSERT_EQ(sent.size(), 1u) << c.value;
      EXPECT_EQ(TBytes(sent[0].begin() + 1, sent[0].begin() + 4), c.sent);
    }
  }
}

// ---- Callbacks ---------------------------------------------------------------

TEST_F(HidDocViewerTest, ADisplayButtonInViewModeCallsEachCallbackOnce) {
  TViewerHost host(kPlushen);
  host.Configure();
  InstallCallbacks(host);
  ASSERT_TRUE(host.OpenViewer());
  // Setting the pad's button value makes the poll see a press of 201 on its next cycle.
  host.SetValue(host.pad, PVV_VALUE_BUTTON, 201);
  ASSERT_TRUE(callbacks.WaitCount(2));
  // Three more poll cycles: no repeat.
  const size_t reported = host.Commands().size();
  // Three status questions after the two calls mean three more poll cycles ran, which is enough
  // time for a repeated report to appear.
  ASSERT_TRUE(test::WaitUntil([&] { return host.Sent(39, reported).size() >= 3; })) << "no poll in 30 s";
  const auto calls = callbacks.Get();
  ASSERT_EQ(calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The first callback runs before the second, both get &user, code 201 and event 0, and both
    // run on the poll thread, not the test thread.
    EXPECT_EQ(calls[i].Which, int(i + 1));
    EXPECT_EQ(calls[i].User, &user);
    EXPECT_EQ(calls[i].Code, 201);
    EXPECT_EQ(calls[i].Event, 0);
    EXPECT_NE(calls[i].Thread, std::this_thread::get_id());
  }
}

TEST_F(HidDocViewerTest, ADialogEventCallsWithCodeMinusOneAndNothingAfterClear) {
  TViewerHost host(kPlushen);
  host.Configure();
  InstallCallbacks(host);
  host.SetFile(kScriptFile, {1});
  // Loading and running a script puts the viewer in dialog mode, where the poll asks for dialog
  // events.
  ASSERT_NE(host.DialogLoadScript(kMetaId, 0, kScriptFile), 0);
  ASSERT_NE(host.DialogExecuteScript(), 0);
  host.SetValue(host.pad, PVV_VALUE_DIALOG_EVENT, 7);
  ASSERT_TRUE(callbacks.WaitCount(2));
  // The extra 250 ms gives any repeated report time to show before the calls are counted.
  std::this_thread::sleep_for(250ms);
  auto calls = callbacks.Get();
  ASSERT_EQ(calls.size(), 2u);
  // A dialog event arrives as code -1 carrying the event number, whereas a button press carries
  // the button code and event 0.
  EXPECT_EQ(calls[0].Code, -1);
  EXPECT_EQ(calls[0].Event, 7);
  EXPECT_EQ(calls[0].User, &user);
  // After DialogClear, neither a new event nor a button press may lead to a call within 300 ms.
  ASSERT_NE(host.DialogClear(), 0);
  host.SetValue(host.pad, PVV_VALUE_DIALOG_EVENT, 8);
  host.SetValue(host.pad, PVV_VALUE_BUTTON, 200);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(callbacks.Get().size(), 2u);
}

// The host switches the poll off while the first callback of a press runs:
// the second never begins, and the export returns only after the first.
TEST_F(HidDocViewerTest, NoCallbackBeginsOnceThePollIsSwitchedOff) {
  TViewerHost host(kPlushen);
  host.Configure();
  InstallCallbacks(host);
  ASSERT_TRUE(host.OpenViewer());
  const size_t opened = host.Commands().size();
  std::atomic<bool> inFirst{false}, firstReturned{false};
  // The first callback holds the poll thread until the pad has received the stand-by of the close,
  // for at most 10 s.
  callbacks.First = [&] {
    inFirst = true;
    // Until the pad has the stand-by of the close.
    const auto end = std::chrono::steady_clock::now() + 10s;
    auto standBy = [&] {
      const auto modes = host.Modes(opened);
      return std::any_of(modes.begin(), modes.end(), [](const std::pair<int, int>& m) { return m.first == 1; });
    };
    while (!standBy() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    firstReturned = true;
  };
  host.SetValue(host.pad, PVV_VALUE_BUTTON, 201);
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!inFirst && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(inFirst);
  // Closes from the test thread while the first callback runs; the close's stand-by lets that
  // callback return, and the next check requires LCDImageEx to have waited for it.
  host.LCDImageEx(2, 0, 0, nullptr);
  EXPECT_TRUE(firstReturned) << "LCDImageEx returned while the first callback still ran";
  // Shut-down frees the pad and joins its poll thread: whatever it was to call has run.
  host.FinalizeDLL(1);
  const auto calls = callbacks.Get();
  // Only one call is recorded, so the second callback of that press never began.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Which, 1);
  EXPECT_EQ(calls[0].Code, 201);
}

// A press the pad shows once: a status read outside the poll (the poll held
// in a callback meanwhile) keeps it for the poll, which calls back once.
TEST_F(HidDocViewerTest, AStatusReadOutsideThePollKeepsThePress) {
  struct Case {
    const char* name;
    int id;  // the read; -1 none
  };
  // Each id is a GetDriverLong read that asks the pad's status; "no read" is the baseline in which
  // only the poll sees the press.
  for (const Case c : {Case{"no read", -1}, Case{"pad in use", PVPAD_LONG_PAD_IN_USE},
                       Case{"display rotation", PVPAD_LONG_DISPLAY_ROTATION},
                       Case{"device status", PVPAD_LONG_DEVICE_STATUS}, Case{"status record", PVPAD_LONG_PAD_STATUS},
                       Case{"free space, RAM unknown", PVPAD_LONG_FREE_SPACE}}) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh log, so calls from an earlier case's poll thread cannot be counted
    // here.
    TCallbackLog log;
    gCallbackLog = &log;
    TViewerHost host(kPlushen);
    host.Configure();
    InstallCallbacks(host);
    ASSERT_TRUE(host.OpenViewer());
    std::atomic<bool> inFirst{false}, letGo{false};
    // The first callback for 201 blocks the poll until letGo, so the read below happens while the
    // poll cannot run.
    log.First = [&] {
      inFirst = true;
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (!letGo && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    };
    host.SetValue(host.pad, PVV_VALUE_BUTTON, 201);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!inFirst && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(inFirst);
    const size_t pressed = host.Commands().size();
    // The pad now shows 200, so the read outside the poll sees it first and must keep it for the
    // poll.
    host.SetValue(host.pad, PVV_VALUE_BUTTON, 200);
    if (c.id >= 0) {
      // A status question after `pressed` proves the read reached the pad while the poll was held.
      host.GetDriverLong(uint32_t(c.id));
      EXPECT_FALSE(host.Sent(39, pressed).empty()) << "the read asked no status";
    }
    const size_t read = host.Commands().size();
    letGo = true;
    auto pressesOf200 = [&] {
      const auto calls = log.Get();
      return std::count_if(calls.begin(), calls.end(), [](const TCallbackLog::TCall& k) { return k.Which == 1 && k.Code == 200; });
    };
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (pressesOf200() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    // Three more cycles: no repeat.
    const size_t reported = host.Commands().size();
    while (host.Sent(39, reported).size() < 3 && std::chrono::steady_clock::now() < until + 5s)
      std::this_thread::sleep_for(5ms);
    // Exactly one first-callback call with code 200 means the read neither lost the press nor
    // caused a second report.
    EXPECT_EQ(pressesOf200(), 1);
    for (const auto& k : log.Get())
      if (k.Code == 200) {
        EXPECT_EQ(k.User, &user);
        EXPECT_EQ(k.Event, 0);
      }
    // At least one status question after the read shows the poll resumed once it was let go.
    EXPECT_GE(host.Sent(39, read).size(), 1u);
    // FinalizeDLL stops the poll thread before the log it reports to goes out of scope, and only
    // then is the fixture's log restored.
    host.FinalizeDLL(1);
    gCallbackLog = &callbacks;
  }
}

// The reads that switch a colour pad to its configuration mode (id 40's
// background file, cached or not, there or not; id 41 before it) put the pad
// back in the mode it showed: a page's view with its sub-mode and the poll
// on, or stand-by.
TEST_F(HidDocViewerTest, ConfigurationReadsPutThePadBackInItsMode) {
  // A 16-bit file of one colour: kind 1, width, height, depth, one run.
  TBytes background;
  // Each 16-bit value goes in low byte first, which makes a 14-byte file.
  for (const uint16_t v : {1, 8, 4, 16, 0xCAFE, 32, 0x1234}) {
    background.push_back(uint8_t(v & 0xFF));
    background.push_back(uint8_t(v >> 8));
  }
  struct Case {
    const char* name;
    bool pageShown, file, ramFirst;
    int reads;
  };
  // ramFirst reads id 41 (free space) before the file, and two reads repeat the file read so the
  // second comes from the cache.
  const Case cases[] = {
      {"page, the file", true, true, false, 1},    {"page, the file twice (cached)", true, true, false, 2},
      {"page, no file", true, false, false, 1},    {"page, id 41 first", true, true, true, 1},
      {"stand-by, the file", false, true, false, 1},
  };
  // The test covers three of the four colour kinds: the entries at indices 0, 2 and 3.
  for (const THidKind& kind : {kColourKinds[0], kColourKinds[2], kColourKinds[3]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind.Kind));
      TCallbackLog log;
      gCallbackLog = &log;
      TViewerHost host(kind);
      host.Configure();
      InstallCallbacks(host);
      // Without c.file the pad has no such file, yet the read must still switch modes and restore
      // the previous one.
      if (c.file) host.SetFile("SignInfoBg.img", background);
      uint32_t w = 0, h = 0;
      std::vector<uint16_t> page;
      if (c.pageShown) {
        ASSERT_TRUE(host.OpenViewer());
        // The page's pixels are captured before the reads so they can be compared afterwards.
        ASSERT_TRUE(host.NamedBitmap("Bmp_PdfPage", w, h, page));
      }
      const size_t before = host.Commands().size();
      if (c.ramFirst) host.GetDriverLong(PVPAD_LONG_FREE_SPACE);
      for (int i = 0; i < c.reads; ++i) host.GetDriverLong(PVPAD_LONG_SIGN_INFO_BACKGROUND);
      const auto modes = host.Modes(before);
      // Every case must show at least one mode command, namely the switch to configuration mode.
      ASSERT_FALSE(modes.empty()) << "no switch to read the file";
      if (c.pageShown)
        EXPECT_EQ(modes.back(), std::make_pair(5, 0));  // the page's view, no sign button
      else
        EXPECT_EQ(modes.back().first, 1);  // stand-by
      // After the reads the same page must still be shown and the poll must still report: a press
      // of 200 gives two callbacks, the first with code 200, and no repeat over three poll cycles.
      if (c.pageShown) {
        uint32_t w2 = 0, h2 = 0;
        std::vector<uint16_t> after;
        ASSERT_TRUE(host.NamedBitmap("Bmp_PdfPage", w2, h2, after));
        EXPECT_EQ(std::make_pair(w2, h2), std::make_pair(w, h));
        EXPECT_TRUE(after == page) << "the page changed";
        host.SetValue(host.pad, PVV_VALUE_BUTTON, 200);
        ASSERT_TRUE(log.WaitCount(2)) << "the press was not reported";
        const size_t reported = host.Commands().size();
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (host.Sent(39, reported).size() < 3 && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(5ms);
        const auto calls = log.Get();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].Code, 200);
        EXPECT_EQ(calls[0].Which, 1);
      }
      host.FinalizeDLL(1);
      gCallbackLog = &callbacks;
    }
  }
}

TEST_F(HidDocViewerTest, CallbacksThatClearOrShutDownReturn) {
  // Each run's second callback calls DialogClear or FinalizeDLL(1) on the poll thread itself, and
  // that call must return within 5 s.
  for (const bool shutDown : {false, true}) {
    SCOPED_TRACE(shutDown ? "FinalizeDLL" : "DialogClear");
    TCallbackLog log;
    gCallbackLog = &log;
    TViewerHost host(kPlushen);
    host.Configure();
    InstallCallbacks(host);
    std::atomic<bool> returned{false};
    log.Then = [&] {
      if (shutDown)
        host.FinalizeDLL(1);
      else
        host.DialogClear();
      returned = true;
    };
    ASSERT_TRUE(host.OpenViewer());
    host.SetValue(host.pad, PVV_VALUE_BUTTON, 203);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!returned && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(returned);
    // The library still answers: the viewer is gone, a new one opens.
    int32_t event = 0;
    // The viewer is gone after either call; configuring again and opening a new viewer must
    // succeed.
    EXPECT_EQ(host.DialogGetLastEvent(&event), 0);
    host.Configure();
    EXPECT_TRUE(host.OpenViewer());
    gCallbackLog = &callbacks;
  }
}

TEST_F(HidDocViewerTest, UnloadingWhileThePollReportsEndsIt) {
  TViewerHost host(kPlushen);
  host.Configure();
  InstallCallbacks(host);
  ASSERT_TRUE(host.OpenViewer());
  host.SetValue(host.pad, PVV_VALUE_BUTTON, 200);
  ASSERT_TRUE(callbacks.WaitCount(1));
  host.SetValue(host.pad, PVV_VALUE_BUTTON, 201);  // the next cycle reports again
  host.Unload();                                    // the detach run joins the poll thread
  const size_t calls = callbacks.Get().size();
  // No call may arrive after Unload returns, which is checked over 250 ms.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(callbacks.Get().size(), calls);
}

// A callback shuts the library down and is still running when the host
// unloads it: the unload waits for the poll thread, which returns into the
// library's code once the callback ends.
TEST_F(HidDocViewerTest, UnloadingWhileACallbackThatShutDownStillRuns) {
  TCallbackLog log;
  gCallbackLog = &log;
  TViewerHost host(kPlushen);
  host.Configure();
  InstallCallbacks(host);
  std::atomic<bool> finalized{false}, unloading{false};
  std::atomic<bool> returned{false};
  // Runs in the second callback: shuts down without waiting, then stays in the callback until the
  // test has started its unload, plus another 300 ms.
  log.Then = [&] {
    host.FinalizeDLL(0);
    finalized = true;
    // Still inside once the host has begun its unload.
    test::WaitUntil([&] { return unloading.load(); });
    std::this_thread::sleep_for(300ms);
    returned = true;
  };
  ASSERT_TRUE(host.OpenViewer());
  host.SetValue(host.pad, PVV_VALUE_BUTTON, 203);
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!finalized && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(finalized);
  unloading = true;
  // Unload must not return before the callback has finished, so returned must already be true when
  // it does.
  host.Unload();
  EXPECT_TRUE(returned) << "the unload went on while the poll thread was still in the callback";
  gCallbackLog = &callbacks;
}

TEST_F(HidDocViewerTest, AnUnpluggedViewerFailsCleanly) {
  TViewerHost host(kPlushen);
  host.Configure();
  ASSERT_TRUE(host.OpenViewer());
  // Unplugged: the pads file now lists another pad only.
  const std::string other = host.Folder() + "/other.ini";
  // Loading a pads file that lists only a different serial removes this host's pad while its
  // viewer is still open.
  std::ofstream(other) << "[hid other]\nkind = vireoGlyph Plushen\nserial = 999\n";
  EXPECT_EQ(host.PadCom<decltype(&PvVirtualLoad)>("PvVirtualLoad")(other.c_str()), 0u);
  int32_t value = 0;
  // Every viewer export then fails, and LCDImageEx reports 1.
  EXPECT_EQ(host.DialogGetLastEvent(&value), 0);
  EXPECT_EQ(host.DialogReadData(kMetaId, 3, &value), 0);
  EXPECT_EQ(host.DialogClear(), 0);
  EXPECT_EQ(host.LCDImageEx(2, 0, 0, &host.Picture.Handle), 1);
}

// A pad unplugged while the host waits on it: the script load's wait ends
// with the pad, and the poll of a gone pad asks and logs nothing more.
TEST_F(HidDocViewerTest, AnUnpluggedPadEndsTheWaitsOnIt) {
  const auto unplug = [](TViewerHost& host) {
    const std::string other = host.Folder() + "/other.ini";
    std::ofstream(other) << "[hid other]\nkind = vireoGlyph Plushen\nserial = 999\n";
    EXPECT_EQ(host.PadCom<decltype(&PvVirtualLoad)>("PvVirtualLoad")(other.c_str()), 0u);
  };
  {
    SCOPED_TRACE("DialogLoadScript");
    TViewerHost host(kPlushen);
    host.Configure();
    host.SetFile(kScriptFile, {1});
    // A delay of -1 would make the load wait out its whole limit, so only the unplug can cut it
    // short.
    host.SetValue(host.pad, PVV_VALUE_SCRIPT_DELAY, -1);
    // The value -1 marks a load thread that has not returned yet; the thread sets 0 or 1.
    std::atomic<int> result{-1};
    std::thread load([&] { result = host.DialogLoadScript(kMetaId, 0, kScriptFile) != 0; });
    // The unplug comes only after the load's 220/0 reached the pad, so the load is surely in its
    // wait by then.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (host.Scripts().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    const bool loaded = !host.Scripts().empty();
    unplug(host);
    const auto unplugged = std::chrono::steady_clock::now();
    load.join();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(result.load(), 0);
    // The load must end within 1 s of the unplug, far below the 9 s limit the timeout test shows.
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 1s);
  }
  {
    SCOPED_TRACE("a page shown");
    TViewerHost host(kPlushen);
    host.Configure();
    ASSERT_TRUE(host.OpenViewer());
    unplug(host);
    const auto until = std::chrono::steady_clock::now() + 5s;
    // Returns the index of the first log line where a send to or read from the gone pad failed, or
    // -1 if there is none.
    auto failedAt = [&] {
      const auto lines = host.LogLines();
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("THidInputVG.SendFeatureCmd: exception.") != std::string::npos ||
            lines[i].find("THidInputVG.GetReport: exception.") != std::string::npos)
          return int(i);
      return -1;
    };
    while (failedAt() < 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    const int first = failedAt();
    ASSERT_GE(first, 0);
    std::this_thread::sleep_for(350ms);  // three more poll periods
    const auto lines = host.LogLines();
    // After that failure no poll cycle may ask for the event again, so no DialogGetLastEvent line
    // may follow it.
    EXPECT_LT(FindLine(lines, "THidInputVGTinzelMBase.DialogGetLastEvent called.", first + 1), 0);
  }
}

// ---- Hand-overs ---------------------------------------------------------------

TEST_F(HidDocViewerTest, ACaptureTakesThePadFromTheViewer) {
  TViewerHost host(kPlushen);
  // The option and the pen script let the capture run against the virtual pad's playback, at speed
  // 1.
  host.SetDriverOptions(PVPAD_OPT_NO_PAD_SEARCH, 0);
  host.Configure();
  host.SetData(host.pad, PVV_DATA_SCRIPT, [] {
    const std::string s = "pen down\nmove 1000 1000 500 0\nmove 2000 2000 500 400\nmove 3000 2000 500 400\npen up\n";
    return TBytes(s.begin(), s.end());
  }());
  host.SetValue(host.pad, PVV_VALUE_SPEED, 1);
  ASSERT_TRUE(host.OpenViewer());
  size_t before = host.Commands().size();
  // Starting the capture takes the pad away from the open viewer.
  ASSERT_TRUE(host.Start(HidSettings(kPlushen)));
  // Closed without stand-by: no mode 1 before the capture's own modes.
  const auto modes = host.Modes(before);
  ASSERT_FALSE(modes.empty());
  // The first mode command after Start is not stand-by, which shows the viewer was closed without
  // one.
  EXPECT_NE(modes.front().first, 1);
  before = host.Commands().size();
  int32_t value = 0;
  // During the capture every viewer export fails, LCDImageEx returns -1, and the display-button
  // setting sends nothing; none of commands 220, 212 or 100 may appear.
  EXPECT_EQ(host.DialogExecuteScript(), 0);
  EXPECT_EQ(host.DialogGetLastEvent(&value), 0);
  EXPECT_EQ(host.DialogClear(), 0);
  EXPECT_EQ(host.LCDImageEx(2, 0, 0, &host.Picture.Handle), -1);
  host.SetDriverLong(PVPAD_LONG_DOC_VIEWER_BUTTON, (202 << 16) | 1);
  for (const TBytes& c : host.Since(before))
    EXPECT_TRUE(c[1] != 220 && c[1] != 212 && c[1] != 100) << int(c[1]);
  // The capture itself still plays back and yields frames.
  EXPECT_TRUE(host.WaitPlayback(host.pad));
  EXPECT_FALSE(host.FramesEx().empty());
  EXPECT_TRUE(host.Stop());
}

TEST_F(HidDocViewerTest, ConfigurePadClosesAndReopensTheViewer) {
  TViewerHost host(kPlushen);
  host.Configure();
  ASSERT_TRUE(host.OpenViewer());
  ShortText s = Short(HidSettings(kPlushen)), r = Short("");
  // With no window to show, configurePad finishes as cancelled, and the viewer open before the
  // call must be open again afterwards.
  host.configurePad(r.data(), 0, 0, 0, s.data(), 255);  // headless: the window answers cancelled
  EXPECT_TRUE(host.LogHas("configurePad: finish."));
  int32_t event = 0;
  EXPECT_NE(host.DialogGetLastEvent(&event), 0);  // open again
}

TEST_F(HidDocViewerTest, ShutDownClosesOnlyAnOpenViewer) {
  // Only FinalizeDLL(1) is expected to add a stand-by answer to the pad-data log; FinalizeDLL(0)
  // adds none.
  for (const PVBool wait : {PVBool{1}, PVBool{0}}) {
    SCOPED_TRACE(int(wait));
    TViewerHost host(kPlushen);
    host.Configure();
    ASSERT_TRUE(host.OpenViewer());
    // The count comes from the pad-data file, which survives FinalizeDLL.
    const size_t standBys = host.AnswersRead("Command = 1, CmdParam = 1");
    host.FinalizeDLL(wait);
    EXPECT_EQ(host.AnswersRead("Command = 1, CmdParam = 1"), standBys + (wait ? 1 : 0));
    // With no viewer open neither opens the pad: nothing more is read.
    host.Configure();
    // Configured but with no viewer opened, FinalizeDLL must read no answer of any command.
    const size_t answers = host.AnswersRead("Command =");
    host.FinalizeDLL(wait);
    EXPECT_EQ(host.AnswersRead("Command ="), answers);
  }
}

}  // namespace
}  // namespace pvpad::e2e
