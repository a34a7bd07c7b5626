#pragma once
// An ordered list of 8-bit (Windows-1252) strings, each with an optional
// attached object, with optional sorting, a duplicates rule and name=value
// access. Not thread-safe: each user guards its list with its own lock.
//
// Items compare by Windows-1252 case folding, or byte by byte when
// CaseSensitive is set. Index, sorted-list and duplicate errors throw
// EStringListError; nothing else throws.
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pvpad {

class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };
// Text encodings of the list's files; Default is the list's DefaultEncoding.
enum class TAnsiEncoding { Default, Ansi, Utf8, Utf16LE, Utf16BE };

// Attached objects are shared: a list holds a reference, and deleting or
// clearing an item drops it, so an object lives while anyone still uses it.
using TAnsiObjectRef = std::shared_ptr<void>;

class TAnsiStrings;

class TAnsiStringsEnumerator {
 public:
  TAnsiStringsEnumerator(const TAnsiStrings& strings, int index) : FStrings(&strings), FIndex(index) {}
  std::string operator*() const;
  TAnsiStringsEnumerator& operator++() {
    ++FIndex;
    return *this;
  }
  bool operator!=(const TAnsiStringsEnumerator& other) const { return FIndex != other.FIndex; }

 private:
  const TAnsiStrings* FStrings;
  int FIndex;
};

// The abstract list: storage is the subclass's, the text forms are here.
class TAnsiStrings {
 public:
  using TNotifyEvent = std::function<void(TAnsiStrings&)>;

  virtual ~TAnsiStrings() = default;

  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, std::string_view s) = 0;
  virtual TAnsiObjectRef GetObject(int index) const = 0;
  virtual void PutObject(int index, TAnsiObjectRef object) = 0;
  virtual void Insert(int index, std::string_view s) = 0;
  virtual void InsertObject(int index, std::string_view s, TAnsiObjectRef object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(std::string_view s);
  virtual int AddObject(std::string_view s, TAnsiObjectRef object);
  virtual int IndexOf(std::string_view s) const;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  // <0, 0, >0 by the list's comparison.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

  std::string Strings(int index) const { return Get(index); }
  void SetStrings(int index, std::string_view s) { Put(index, s); }
  TAnsiObjectRef Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TAnsiObjectRef object) { PutObject(index, std::move(object)); }

  // name=value items: the name is the text before the first separator.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  // A non-empty value replaces or adds the item; an empty one deletes it.
  void SetValues(std::string_view name, std::string_view value);

  // Every item followed by LineBreak; setting splits at CR LF, CR or LF.
  std::string Text() const;
  void SetText(std::string_view text);
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  void AddStrings(const TAnsiStrings& strings);
  // The other list's items and text settings.
  void Assign(const TAnsiStrings& source);

  // False on any file error. Loading honours a byte-order mark (UTF-8,
  // UTF-16LE, UTF-16BE) and otherwise reads `encoding`.
  bool LoadFromFile(const std::string& fileName, TAnsiEncoding encoding = TAnsiEncoding::Default);
  bool SaveToFile(const std::string& fileName, TAnsiEncoding encoding = TAnsiEncoding::Default) const;
  // The bytes SaveToFile writes, and the list from the bytes LoadFromFile reads.
  std::string EncodeText(TAnsiEncoding encoding) const;
  void DecodeText(std::string_view bytes, TAnsiEncoding encoding);

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  TAnsiStringsEnumerator begin() const { return TAnsiStringsEnumerator(*this, 0); }
  TAnsiStringsEnumerator end() const { return TAnsiStringsEnumerator(*this, Count()); }

  char Delimiter = ',';
  char QuoteChar = '"';
  char NameValueSeparator = '=';
  std::string LineBreak = "\r\n";
  bool StrictDelimiter = false;
  TAnsiEncoding DefaultEncoding = TAnsiEncoding::Ansi;
  bool WriteBOM = true;

 protected:
  virtual void SetUpdateState(bool /*updating*/) {}
  // Replaces an item's text for SetValues; a sorted list moves the item instead.
  virtual void ReplaceItemText(int index, std::string_view s);
  [[noreturn]] static void Error(const char* message);
  [[noreturn]] static void IndexError(int index);

 private:
  std::string JoinDelimited(char delimiter, char quote, bool strict) const;
  void SplitDelimited(std::string_view text, char delimiter, char quote, bool strict);
  int FUpdateCount = 0;
};

class TAnsiStringList : public TAnsiStrings {
 public:
  struct TAnsiStringItem {
    std::string FString;
    TAnsiObjectRef FObject;
  };
  using TCompareFn = std::function<int(const TAnsiStringList&, int, int)>;

  TAnsiStringList() = default;
  explicit TAnsiStringList(bool ownsObjects) : FOwnsObject(ownsObjects) {}
  TAnsiStringList(const TAnsiStringList&) = delete;
  TAnsiStringList& operator=(const TAnsiStringList&) = delete;
  ~TAnsiStringList() override = default;

  int Count() const override { return int(FList.size()); }
  std::string Get(int index) const override;
  const std::string& At(int index) const;  // no copy; same index check
  void Put(int index, std::string_view s) override;
  TAnsiObjectRef GetObject(int index) const override;
  void PutObject(int index, TAnsiObjectRef object) override;
  void Insert(int index, std::string_view s) override;
  void InsertObject(int index, std::string_view s, TAnsiObjectRef object) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(std::string_view s) override;
  int AddObject(std::string_view s, TAnsiObjectRef object) override;
  int IndexOf(std::string_view s) const override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;

  // Binary search of a sorted list: true and the first equal item's index, or
  // false and the index where `s` belongs. On an unsorted list: a linear search.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  void CustomSort(const TCompareFn& compare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);
  bool OwnsObjects() const { return FOwnsObject; }
  int Capacity() const { return FCapacity; }
  void SetCapacity(int capacity);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  void ReplaceItemText(int index, std::string_view s) override;

 private:
  void Changing();
  void Changed();
  void Grow();
  void CheckIndex(int index) const;
  void InsertItem(int index, std::string_view s, TAnsiObjectRef object);
  void QuickSort(int left, int right, const TCompareFn& compare);

  std::vector<TAnsiStringItem> FList;
  int FCapacity = 0;
  bool FSorted = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObject = false;
};

}  // namespace pvpad
