// The HID pad keys store in a temporary data folder: key lines the openssl
// command enciphered, the import merge, the serial-number rule, the cache,
// the file mode and writers from several threads and processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "HidKeyLines.h"
#include "../encryptors/KeyTestSupport.h"
#include "platform/PrivateFile.h"
#include "security/keys/HidKeys.h"

namespace pvpad::test {
namespace {

namespace fs = std::filesystem;

// Byte i of the key is first + 7*i, wrapping in char, so Key('\x11') starts 0x11, 0x18, 0x1F; two
// keys with different first bytes differ at every position.
std::string Key(char first, std::size_t size = 16) {
  std::string key(size, '\0');
  for (std::size_t i = 0; i < size; ++i) key[i] = static_cast<char>(first + 7 * i);
  return key;
}

// Splits at each newline and drops one trailing carriage return, so CRLF and LF files compare
// alike; inner empty lines are kept, but a last piece without a newline only if it is non-empty,
// so "a\n" and "a" both give {"a"}.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = ReadFileBytes(path), line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Steps back from the file clock's now by (system seconds since the epoch minus seconds), so
// SetDate(p, 1000) dates the file 1000 s after the epoch, to within the truncation of now to whole
// seconds.
void SetDate(const std::string& path, int64_t seconds) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(
                                                                    std::chrono::duration_cast<std::chrono::seconds>(
                                                                        std::chrono::system_clock::now().time_since_epoch())
                                                                        .count() -
                                                                    seconds));
}

// Each test gets its own empty data folder for hidkeys.ini and its own library folder for the
// global import file; log_ is queried for how often given storage messages were logged.
class HidKeysStore : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = MakeTempFolder("hidkeys-data");
    lib_ = MakeTempFolder("hidkeys-lib");
  }
  // Each call builds a new storage object over the same folders, so it starts with an empty cache
  // and reads whatever earlier objects wrote.
  THIDKeysStorage Storage() { return THIDKeysStorage(data_, lib_); }
  std::string KeyFile() const { return data_ + "/hidkeys.ini"; }
  std::string data_, lib_;
  TLogRecorder log_;
};

TEST_F(HidKeysStore, ReadsAndWritesTheLinesTheOpensslCommandEnciphers) {
  // Keys of 16, 32 and 24 bytes; a 16-byte key gives a 32-character value from the openssl
  // command.
  const std::string k1 = Key('\x11'), k2 = Key('\x40', 32), k3 = Key('\x7A', 24);
  const std::string v1 = OpenSslKeyValue(data_, k1), v2 = OpenSslKeyValue(data_, k2), v3 = OpenSslKeyValue(data_, k3);
  ASSERT_EQ(v1.size(), 32u);
  // EncipherKey must give exactly the command's text for the same key.
  EXPECT_EQ(THIDKeysStorage::EncipherKey(k1), v1);
  // The file mixes another section, CRLF endings, PAD001 three times with one value repeated, a
  // byte after PAD002's value and a lower-case pad001 line, each checked below.
  WriteFileBytes(KeyFile(), "[Other]\r\nx=1\r\n[Keys]\r\nPAD001=" + v1 + "\r\nPAD001=" + v2 + "\r\nPAD001=" + v1 +
                                "\r\nPAD002=" + v3 + "\xE4\r\npad001=" + v3 + "\r\n");
  auto store = Storage();
  // Two lines of one serial give two keys; the repeated line nothing more.
  std::vector<std::string> expected{k1, k2};
  // RetrieveKeys gives its keys sorted, so the expectation is sorted too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(store.RetrieveKeys("PAD001"), expected);
  // The stray byte after the hex text is not part of the value.
  EXPECT_EQ(store.RetrieveKeys("PAD002"), std::vector<std::string>{k3});
  // Serial numbers compare exactly.
  EXPECT_EQ(store.RetrieveKeys("pad001"), std::vector<std::string>{k3});
  // A prefix of a serial matches nothing, and neither does the empty serial.
  EXPECT_TRUE(store.RetrieveKeys("PAD00").empty());
  EXPECT_TRUE(store.RetrieveKeys("").empty());
  // PAD001 has three lines but two distinct keys, and the log reports two entries.
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: 2 entries found for device ID PAD001"), 1);

  auto fresh = Storage();
  fresh.StoreKey("PAD003", k2);
  EXPECT_NE(std::find(FileLines(KeyFile()).begin(), FileLines(KeyFile()).end(), "PAD003=" + v2),
            FileLines(KeyFile()).end());
  // A store replaces the serial's first line and keeps the file's other lines.
  fresh.StoreKey("PAD001", k3);
  const auto lines = FileLines(KeyFile());
  // The first PAD001 line, which held v1, now holds v3; the lower-case pad001 line with v3 is a
  // different string, so the count stays 1.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "PAD001=" + v3), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "PAD001=" + v2), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "x=1"), 1);
}

TEST_F(HidKeysStore, OddOrEmptyValuesGiveNoKey) {
  const std::string k = Key('\x21');
  // "ABC" and the empty value give no key; only the third S1 line yields k.
  WriteFileBytes(KeyFile(), "[Keys]\nS1=ABC\nS1=\nS1=" + THIDKeysStorage::EncipherKey(k) + "\n");
  EXPECT_EQ(Storage().RetrieveKeys("S1"), std::vector<std::string>{k});
}

TEST_F(HidKeysStore, SerialNumbersThatWouldBreakALineAreNeitherStoredNorLookedUp) {
  // Empty, holding '=', tab or newline, starting with '[' or ';', with a leading or trailing
  // blank, or holding DEL.
  const char* bad[] = {"", "A=B", "A\tB", "A\nB", "[A", ";A", " A", "A ", "A\x7F"};
  for (const char* serial : bad) {
    auto store = Storage();
    store.StoreKey(serial, Key('\x31'));
    // A refused store writes nothing, so no key file is ever created in this loop.
    EXPECT_FALSE(fs::exists(KeyFile())) << serial;
    EXPECT_FALSE(store.IsKeyStored(serial));
  }
  // A line that an editor put there is not looked up either.
  WriteFileBytes(KeyFile(), "[Keys]\n;A=" + THIDKeysStorage::EncipherKey(Key('\x31')) + "\n");
  EXPECT_TRUE(Storage().RetrieveKeys(";A").empty());
  // Nine refused stores must log this at least eight times.
  EXPECT_GE(log_.Count("THIDKeysStorage.StoreKey: the serial number cannot name a key line; key not stored."), 8);
  // Only the explicit lookup of ";A" logs this; the IsKeyStored calls in the loop add nothing to
  // the count.
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: the serial number cannot name a key line; not looked up."), 1);
  // Inner blanks and 8-bit characters are fine.
  auto store = Storage();
  store.StoreKey("A B\xE9", Key('\x31'));
  EXPECT_EQ(Storage().RetrieveKeys("A B\xE9"), std::vector<std::string>{Key('\x31')});
  // An empty key is not stored either.
  store.StoreKey("S", "");
  EXPECT_FALSE(store.IsKeyStored("S"));
}

TEST_F(HidKeysStore, AStoredKeyIsFoundByTheNextRetrievalOfACachedSerial) {
  const std::string k1 = Key('\x01'), k2 = Key('\x02');
  auto store = Storage();
  // The first retrieval misses the cache, reads the file and fills the cache for P1.
  store.StoreKey("P1", k1);
  EXPECT_EQ(store.RetrieveKeys("P1"), std::vector<std::string>{k1});
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: keys not found in cache."), 1);
  EXPECT_TRUE(store.StoreKey("P1", k2));
  // The store replaced P1's line: the cache holds what the file holds, one key.
  EXPECT_EQ(FileLines(KeyFile()), (std::vector<std::string>{"[Keys]", "P1=" + THIDKeysStorage::EncipherKey(k2)}));
  // Of this retrieval and the next, exactly one is served from the cache, by the count below.
  EXPECT_EQ(store.RetrieveKeys("P1"), std::vector<std::string>{k2});
  EXPECT_EQ(store.RetrieveKeys("P1"), std::vector<std::string>{k2});
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: keys found in cache."), 1);
  // Keys differing only in letter case are two keys.
  WriteFileBytes(KeyFile(), "[Keys]\nP2=" + THIDKeysStorage::EncipherKey("abcdefghijklmnop") +
                                "\nP2=" + THIDKeysStorage::EncipherKey("ABCDEFGHIJKLMNOP") + "\n");
  store.StoreKey("P3", "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(store.RetrieveKeys("P2").size(), 2u);
  // Deleting P3 leaves P2's lines in place.
  store.DeleteKey("P3");
  EXPECT_FALSE(store.IsKeyStored("P3"));
  EXPECT_TRUE(store.IsKeyStored("P2"));
}

TEST_F(HidKeysStore, AStoreAnswersWhetherTheKeyFileHoldsTheKey) {
  auto store = Storage();
  // CanStoreKey is false both for a serial that cannot name a line and for a folder where the file
  // cannot be written.
  EXPECT_TRUE(store.CanStoreKey("S1"));
  EXPECT_TRUE(store.StoreKey("S1", Key('\x21')));
  EXPECT_FALSE(store.StoreKey("S1", ""));
  EXPECT_FALSE(store.CanStoreKey("AB=CD01"));
  EXPECT_FALSE(store.StoreKey("AB=CD01", Key('\x21')));
  // A data folder that is a file cannot take a key.
  const std::string file = data_ + "/not-a-folder";
  WriteFileBytes(file, "x");
  // The data path names a regular file, so a hidkeys.ini under it cannot be created.
  THIDKeysStorage onFile(file, lib_);
  EXPECT_FALSE(onFile.CanStoreKey("S1"));
  EXPECT_FALSE(onFile.StoreKey("S1", Key('\x21')));
  EXPECT_EQ(log_.Count("THIDKeysStorage.StoreKey: unable to write " + file + "/hidkeys.ini."), 1);
}

TEST_F(HidKeysStore, AMergeThatWroteTheFileDropsTheCache) {
  auto store = Storage();
  const std::string k1 = Key('\x01'), k2 = Key('\x02');
  ASSERT_TRUE(store.StoreKey("P1", k1));
  EXPECT_EQ(store.RetrieveKeys("P1"), std::vector<std::string>{k1});
  WriteFileBytes(data_ + "/hidkeys.imp", "[Keys]\r\nP1=" + THIDKeysStorage::EncipherKey(k2) + "\r\n");
  // The data folder's import file adds a second P1 line; writing the merge must drop the cached P1
  // list.
  store.ImportKeys();
  std::vector<std::string> both{k1, k2};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(store.RetrieveKeys("P1"), both);
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: keys found in cache."), 0);
  store.RetrieveKeys("P1");
  store.ClearCache();
  store.RetrieveKeys("P1");
  // Misses are the retrieval after the first store, the one after the import and the one after
  // ClearCache (3); only the retrieval just before ClearCache hits (1).
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: keys found in cache."), 1);
  EXPECT_EQ(log_.Count("THIDKeysStorage.RetrieveKeys: keys not found in cache."), 3);
}

// A second program that holds the lock and hangs: the merge is skipped after
// 5 s (and only tried when there is something to merge), a store fails.
TEST_F(HidKeysStore, AHeldLockIsWaitedForFiveSecondsAtMost) {
  auto store = Storage();
  // The pipe lets the child report that it holds the lock before the timing starts.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The lock is a separate file: the key file's name with ".lock" appended.
  const std::string lockFile = store.StorageFileName() + ".lock";
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child takes the lock, signals, then sleeps in pause() until killed; _exit skips exit
    // handlers inherited from the test process.
    platform::FileLock lock(lockFile);
    const char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  // Blocks until the child holds the lock.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const auto started = std::chrono::steady_clock::now();
  store.ImportKeys();  // nothing to merge: the lock is not asked for
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // With a local import file present, the import must ask for the lock, waits about 5 s and gives
  // up.
  WriteFileBytes(data_ + "/hidkeys.imp", "[Keys]\r\nP1=" + THIDKeysStorage::EncipherKey(Key('\x01')) + "\r\n");
  store.ImportKeys();
  EXPECT_EQ(log_.Count("THIDKeysStorage.ImportKeys: the key file is locked by another program; merge skipped."), 1);
  EXPECT_TRUE(fs::exists(data_ + "/hidkeys.imp")) << "tried again at the next start";
  // The store waits for the lock too, about 5 s, and then fails.
  EXPECT_FALSE(store.StoreKey("P2", Key('\x02')));
  const auto waited = std::chrono::steady_clock::now() - started;
  // Two waits of about 5 s give at least 10 s; under 20 s shows that neither waited much longer.
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_LT(waited, std::chrono::seconds(20));
  // SIGKILL ends the child without unwinding; the import that follows succeeds only once the lock
  // has gone with the process.
  kill(holder, SIGKILL);
  int status = 0;
  waitpid(holder, &status, 0);
  close(ready[0]);
  close(ready[1]);
  store.ImportKeys();
  EXPECT_FALSE(fs::exists(data_ + "/hidkeys.imp"));
  EXPECT_EQ(store.RetrieveKeys("P1"), std::vector<std::string>{Key('\x01')});
}

TEST_F(HidKeysStore, TheImportMergesSortsAndRemembersTheGlobalFilesDate) {
  const std::string a = THIDKeysStorage::EncipherKey(Key('\x0A')), b = THIDKeysStorage::EncipherKey(Key('\x0B'));
  // The key file already records 1000 for the global file and also has a [Misc] section and an
  // empty E value.
  WriteFileBytes(KeyFile(), "[Import]\r\nGlobalTimestamp=1000\r\n[Misc]\r\nz=1\r\n[Keys]\r\nZZ=" + a + "\r\nE=\r\n");
  WriteFileBytes(data_ + "/hidkeys.imp", "[Keys]\r\nMM=" + b + "\r\nZZ=" + a + "\r\n");
  WriteFileBytes(lib_ + "/hidkeys.imp", "[Keys]\r\nAA=" + a + "\r\n");
  // The global file's date matches the recorded 1000, so it counts as already processed.
  SetDate(lib_ + "/hidkeys.imp", 1000);
  Storage().ImportKeys();
  EXPECT_EQ(log_.Count("THIDKeysStorage.ImportKeys: global import file already processed."), 1);
  EXPECT_FALSE(fs::exists(data_ + "/hidkeys.imp")) << "merged local import files go";
  // Only [Import] and [Keys] remain: [Misc] and the empty E line are dropped, ZZ from both files
  // appears once, and serials are sorted.
  EXPECT_EQ(FileLines(KeyFile()), (std::vector<std::string>{"[Import]", "GlobalTimestamp=1000", "[Keys]", "MM=" + b,
                                                             "ZZ=" + a}));
  EXPECT_EQ(log_.Count("THIDKeysStorage.ImportKeys: keys imported. Total entries count: 5"), 1);

  // A newer date makes the global file merge: the recorded timestamp becomes 2000 and AA sorts
  // first.
  SetDate(lib_ + "/hidkeys.imp", 2000);
  Storage().ImportKeys();
  EXPECT_EQ(FileLines(KeyFile()), (std::vector<std::string>{"[Import]", "GlobalTimestamp=2000", "[Keys]", "AA=" + a,
                                                             "MM=" + b, "ZZ=" + a}));
  EXPECT_EQ(Storage().RetrieveKeys("AA"), std::vector<std::string>{Key('\x0A')});
  // Nothing new: the file stays as it is.
  Storage().ImportKeys();
  EXPECT_EQ(log_.Count("THIDKeysStorage.ImportKeys: global import file already processed."), 2);
  // The first merge removed the local import file, so the second and third imports both log that
  // it cannot be opened.
  EXPECT_EQ(log_.Count("THIDKeysStorage.ImportKeys: import file cannot be opened."), 2);
}

TEST_F(HidKeysStore, ALocalImportStaysWhenTheMergedFileCannotBeWritten) {
  WriteFileBytes(data_ + "/hidkeys.imp", "[Keys]\nMM=" + THIDKeysStorage::EncipherKey(Key('\x0C')) + "\n");
  // A folder in the key file's place: the rename fails, also for root.
  fs::create_directory(KeyFile());
  Storage().ImportKeys();
  EXPECT_EQ(log_.Count("THIDKeysStorage.ImportKeys: unable to write changes."), 1);
  // The merged file could not be written, so the local import stays for a later attempt.
  EXPECT_TRUE(fs::exists(data_ + "/hidkeys.imp"));
  fs::remove(KeyFile());
  Storage().ImportKeys();
  // With the directory gone, the merge is written and the import file removed.
  EXPECT_FALSE(fs::exists(data_ + "/hidkeys.imp"));
  EXPECT_EQ(Storage().RetrieveKeys("MM"), std::vector<std::string>{Key('\x0C')});
}

// Also run unprivileged: the key file is the user's alone, whatever umask
// and whatever mode an older file had.
TEST_F(HidKeysStore, TheKeyFileIsMode0600) {
  // With umask 0, only what the storage sets decides the mode; the old umask is put back below.
  const mode_t old = umask(0);
  WriteFileBytes(KeyFile(), "[Keys]\n");
  // An existing wider mode, 0644 here, must be narrowed to 0600 by a store.
  chmod(KeyFile().c_str(), 0644);
  Storage().StoreKey("S1", Key('\x01'));
  EXPECT_EQ(platform::FileMode(KeyFile()), 0600);
  // The same holds for the import path, this time from 0666.
  chmod(KeyFile().c_str(), 0666);
  WriteFileBytes(data_ + "/hidkeys.imp", "[Keys]\nS2=" + THIDKeysStorage::EncipherKey(Key('\x02')) + "\n");
  Storage().ImportKeys();
  EXPECT_EQ(platform::FileMode(KeyFile()), 0600);
  umask(old);
  EXPECT_EQ(Storage().RetrieveKeys("S2"), std::vector<std::string>{Key('\x02')});
}

TEST_F(HidKeysStore, WritersInThreadsAndProcessesLoseNoKey) {
  constexpr int kPerWriter = 25;
  // A child process and three threads, each with its own storage object, store 25 distinct serials
  // each: 100 keys in all.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    THIDKeysStorage store(data_, lib_);
    for (int i = 0; i < kPerWriter; ++i) store.StoreKey("C" + std::to_string(i), Key(static_cast<char>(i)));
    _exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([this, t] {
      THIDKeysStorage store(data_, lib_);
      for (int i = 0; i < kPerWriter; ++i)
        store.StoreKey("T" + std::to_string(t) + "_" + std::to_string(i), Key(static_cast<char>(i)));
    });
  for (auto& t : threads) t.join();
  int status = 0;
  // The child must have ended normally, after all its stores.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  auto store = Storage();
  for (int i = 0; i < kPerWriter; ++i) {
    // Each serial must hold exactly one key; a write that another writer's rewrite overwrote would
    // leave it with none.
    EXPECT_EQ(store.RetrieveKeys("C" + std::to_string(i)).size(), 1u) << i;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(store.RetrieveKeys("T" + std::to_string(t) + "_" + std::to_string(i)).size(), 1u);
  }
}

}  // namespace
}  // namespace pvpad::test
