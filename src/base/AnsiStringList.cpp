/*
 * Provides an ordered list of 8-bit strings, each with an optional object reference. TAnsiStrings
 * builds text, name=value, delimited and encoded-file operations on the primitives Get, Put,
 * Insert, Delete, GetObject and PutObject, which TAnsiStringList supplies over a vector of items.
 * Multi-item operations bracket their work with BeginUpdate and EndUpdate through UpdateScope. A
 * batch therefore raises one OnChanging before and one OnChange after, not one pair per item. A
 * sorted TAnsiStringList keeps items in CompareStrings order, refuses positional Put, Insert,
 * Exchange and Move, and places additions by binary search. Errors are thrown as EStringListError.
 */
#include "base/AnsiStringList.h"

#include <cstdio>
#include <utility>

#include "base/Helpers.h"
#include "platform/Codepage.h"

namespace pvpad {
namespace {

constexpr const char* kSortedListError = "Operation not allowed on sorted list";
constexpr const char* kDuplicateError = "String list does not allow duplicates";

// Batches the notifications of a multi-item change, also when an item throws.
class UpdateScope {
 public:
  // Only the outermost BeginUpdate and EndUpdate pair reaches SetUpdateState, so scopes may nest
  // freely.
  explicit UpdateScope(TAnsiStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~UpdateScope() { strings_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  TAnsiStrings& strings_;
};

// Wraps the text in quotes and doubles each embedded quote, so a"b becomes "a""b", which
// SplitDelimited reads back as a"b.
std::string QuotedString(std::string_view s, char quote) {
  std::string result(1, quote);
  for (char c : s) {
    result += c;
    if (c == quote) result += quote;
  }
  result += quote;
  return result;
}

// Writes each UTF-16 unit as two bytes, in the byte order asked for. For example 'A' (0x0041)
// gives 41 00 little-endian and 00 41 big-endian.
void AppendUtf16(std::string& out, std::u16string_view text, bool bigEndian) {
  for (char16_t c : text) {
    const char lo = char(c & 0xFF), hi = char(c >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
}

// Pairs bytes into UTF-16 units; an odd trailing byte is dropped.
std::u16string ReadUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
    text += bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
  }
  return text;
}

}  // namespace

// ---- TAnsiStringsEnumerator ----

std::string TAnsiStringsEnumerator::operator*() const { return FStrings->Get(FIndex); }

// ---- TAnsiStrings ----

void TAnsiStrings::Error(const char* message) { throw EStringListError(message); }

// Always throws, so callers need no code after an index error.
void TAnsiStrings::IndexError(int index) {
  char text[64];
  std::snprintf(text, sizeof text, "List index out of bounds (%d)", index);
  throw EStringListError(text);
}

void TAnsiStrings::InsertObject(int index, std::string_view s, TAnsiObjectRef object) {
  Insert(index, s);
  PutObject(index, std::move(object));
}

int TAnsiStrings::Add(std::string_view s) {
  const int index = Count();
  Insert(index, s);
  return index;
}

int TAnsiStrings::AddObject(std::string_view s, TAnsiObjectRef object) {
  const int index = Add(s);
  PutObject(index, std::move(object));
  return index;
}

int TAnsiStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

void TAnsiStrings::Exchange(int index1, int index2) {
  UpdateScope scope(*this);
  // Both items are copied out before either place is written, so neither overwrite loses the other
  // item.
  std::string s1 = Get(index1), s2 = Get(index2);
  TAnsiObjectRef o1 = GetObject(index1), o2 = GetObject(index2);
  Put(index1, s2);
  PutObject(index1, std::move(o2));
  Put(index2, s1);
  PutObject(index2, std::move(o1));
}

void TAnsiStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  // Both indexes are checked before the item leaves its place, so a bad
  // target never loses it.
  if (newIndex < 0 || newIndex >= Count()) IndexError(newIndex);
  // Get and GetObject check curIndex, still before the Delete. After the delete the list is one
  // shorter, and newIndex, checked against the old count, is still a valid insert position.
  UpdateScope scope(*this);
  std::string s = Get(curIndex);
  TAnsiObjectRef object = GetObject(curIndex);
  Delete(curIndex);
  InsertObject(newIndex, s, std::move(object));
}

int TAnsiStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return platform::AnsiCompareText(a, b);
}

// Splits at the first separator: "a=b=c" gives name "a" and value "b=c". A line without a
// separator has an empty name and an empty value.
std::string TAnsiStrings::Names(int index) const {
  const std::string s = Get(index);
  const size_t sep = s.find(NameValueSeparator);
  return sep == std::string::npos ? std::string() : s.substr(0, sep);
}

std::string TAnsiStrings::ValueFromIndex(int index) const {
  const std::string s = Get(index);
  const size_t sep = s.find(NameValueSeparator);
  return sep == std::string::npos ? std::string() : s.substr(sep + 1);
}

int TAnsiStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string s = Get(i);
    const size_t sep = s.find(NameValueSeparator);
    // Matches names with CompareStrings, so a list's case setting also governs name lookup.
    if (sep != std::string::npos && CompareStrings(std::string_view(s).substr(0, sep), name) == 0) return i;
  }
  return -1;
}

std::string TAnsiStrings::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  return index >= 0 ? ValueFromIndex(index) : std::string();
}

void TAnsiStrings::SetValues(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  // An empty value removes the name's entry instead of storing "name=".
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string item(name);
  item += NameValueSeparator;
  item += value;
  if (index < 0) {
    Add(item);
  } else {
    // Goes through ReplaceItemText, so a sorted list moves the entry to the new text's place
    // instead of refusing Put.
    ReplaceItemText(index, item);
  }
}

void TAnsiStrings::ReplaceItemText(int index, std::string_view s) { Put(index, s); }

std::string TAnsiStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    // Every line, the last one included, is followed by LineBreak: ["a","b"] gives "a" LB "b" LB.
    text += Get(i);
    text += LineBreak;
  }
  return text;
}

void TAnsiStrings::SetText(std::string_view text) {
  UpdateScope scope(*this);
  Clear();
  size_t p = 0;
  while (p < text.size()) {
    const size_t start = p;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
    Add(text.substr(start, p - start));
    if (p < text.size() && text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
}

std::string TAnsiStrings::JoinDelimited(char delimiter, char quote, bool strict) const {
  const int count = Count();
  // A single empty item is written as two quotes. An empty list gives an empty string, so the two
  // read back differently.
  if (count == 1 && Get(0).empty()) return std::string(2, quote);
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string s = Get(i);
    bool needsQuotes = false;
    for (char c : s)
      needsQuotes = needsQuotes || c == quote || c == delimiter || (!strict && uint8_t(c) <= ' ');
    if (i > 0) text += delimiter;
    text += needsQuotes ? QuotedString(s, quote) : s;
  }
  return text;
}

void TAnsiStrings::SplitDelimited(std::string_view text, char delimiter, char quote, bool strict) {
  // The text ends at a NUL: a host's or a file's text may carry one.
  text = text.substr(0, text.find('\0'));
  auto isBlank = [strict](char c) { return !strict && uint8_t(c) >= 1 && uint8_t(c) <= ' '; };
  UpdateScope scope(*this);
  Clear();
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && isBlank(text[p])) ++p;
  while (p < n) {
    const size_t before = p;
    std::string item;
    if (text[p] == quote) {
      // A quoted item: a doubled quote is one quote; a missing closing quote takes the rest.
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            item += quote;
            p += 2;
          } else {
            ++p;
            break;
          }
        } else {
          item += text[p++];
        }
      }
    } else {
      const size_t start = p;
      while (p < n && (strict || uint8_t(text[p]) > ' ') && text[p] != delimiter) ++p;
      item = std::string(text.substr(start, p - start));
    }
    Add(item);
    while (p < n && isBlank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      // A delimiter that is the last character adds a final empty item: "a," gives "a","".
      if (p + 1 == n) Add("");
      do {
        ++p;
      } while (p < n && isBlank(text[p]));
    }
    if (p == before) ++p;  // never stall on a character no rule takes
  }
}

std::string TAnsiStrings::DelimitedText() const { return JoinDelimited(Delimiter, QuoteChar, StrictDelimiter); }

void TAnsiStrings::SetDelimitedText(std::string_view text) {
  SplitDelimited(text, Delimiter, QuoteChar, StrictDelimiter);
}

std::string TAnsiStrings::CommaText() const { return JoinDelimited(',', '"', false); }

void TAnsiStrings::SetCommaText(std::string_view text) { SplitDelimited(text, ',', '"', false); }

void TAnsiStrings::AddStrings(const TAnsiStrings& strings) {
  UpdateScope scope(*this);
  const int count = strings.Count();  // fixed first: adding a list to itself ends
  for (int i = 0; i < count; ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TAnsiStrings::Assign(const TAnsiStrings& source) {
  if (&source == this) return;
  UpdateScope scope(*this);
  Clear();
  Delimiter = source.Delimiter;
  QuoteChar = source.QuoteChar;
  NameValueSeparator = source.NameValueSeparator;
  LineBreak = source.LineBreak;
  StrictDelimiter = source.StrictDelimiter;
  DefaultEncoding = source.DefaultEncoding;
  WriteBOM = source.WriteBOM;
  AddStrings(source);
}

std::string TAnsiStrings::EncodeText(TAnsiEncoding encoding) const {
  // Default means the list's own DefaultEncoding. Only the Utf8 and UTF-16 cases add a BOM, and
  // only when WriteBOM is set.
  if (encoding == TAnsiEncoding::Default) encoding = DefaultEncoding;
  const std::string text = Text();
  std::string out;
  switch (encoding) {
    case TAnsiEncoding::Utf8:
      if (WriteBOM) out = "\xEF\xBB\xBF";
      out += platform::AnsiToUtf8(text);
      break;
    case TAnsiEncoding::Utf16LE:
    case TAnsiEncoding::Utf16BE: {
      const bool bigEndian = encoding == TAnsiEncoding::Utf16BE;
      if (WriteBOM) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
      AppendUtf16(out, platform::AnsiToUtf16(text), bigEndian);
      break;
    }
    case TAnsiEncoding::Default:
    case TAnsiEncoding::Ansi:
      out = text;
      break;
  }
  return out;
}

void TAnsiStrings::DecodeText(std::string_view bytes, TAnsiEncoding encoding) {
  // A BOM overrides the encoding asked for and is removed before decoding. The requested encoding,
  // or DefaultEncoding for Default, applies only when no BOM is present.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = TAnsiEncoding::Utf8;
    bytes.remove_prefix(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    encoding = TAnsiEncoding::Utf16LE;
    bytes.remove_prefix(2);
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    encoding = TAnsiEncoding::Utf16BE;
    bytes.remove_prefix(2);
  } else if (encoding == TAnsiEncoding::Default) {
    encoding = DefaultEncoding;
  }
  switch (encoding) {
    case TAnsiEncoding::Utf8:
      SetText(platform::Utf8ToAnsi(bytes));
      break;
    case TAnsiEncoding::Utf16LE:
    case TAnsiEncoding::Utf16BE:
      SetText(platform::Utf16ToAnsi(ReadUtf16(bytes, encoding == TAnsiEncoding::Utf16BE)));
      break;
    case TAnsiEncoding::Default:
    case TAnsiEncoding::Ansi:
      SetText(bytes);
      break;
  }
}

bool TAnsiStrings::LoadFromFile(const std::string& fileName, TAnsiEncoding encoding) {
  std::string bytes;
  // On a read failure the list is left unchanged and false is returned.
  if (!ReadFileToAnsiString(fileName, bytes)) return false;
  DecodeText(bytes, encoding);
  return true;
}

bool TAnsiStrings::SaveToFile(const std::string& fileName, TAnsiEncoding encoding) const {
  return WriteAnsiStringToFile(fileName, EncodeText(encoding));
}

void TAnsiStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TAnsiStrings::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the count never goes below zero.
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

// ---- TAnsiStringList ----

void TAnsiStringList::Changing() {
  // Suppressed while an update is open: inside a batch, only SetUpdateState's calls at count zero
  // reach the handlers.
  if (UpdateCount() == 0 && OnChanging) OnChanging(*this);
}

void TAnsiStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(*this);
}

void TAnsiStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

// Growth steps: 0 to 4, 4 to 8, 8 to 12, 12 to 28, and then by a quarter once above 64, for
// example 76 to 95.
void TAnsiStringList::Grow() {
  int delta;
  if (FCapacity > 64)
    delta = FCapacity / 4;
  else if (FCapacity > 8)
    delta = 16;
  else
    delta = 4;
  SetCapacity(FCapacity + delta);
}

// FCapacity is tracked apart from the vector. It is Grow's trigger, and reserve only makes room in
// advance.
void TAnsiStringList::SetCapacity(int capacity) {
  if (capacity < Count()) {
    char text[64];
    std::snprintf(text, sizeof text, "List capacity out of bounds (%d)", capacity);
    throw EStringListError(text);
  }
  FList.reserve(size_t(capacity));
  FCapacity = capacity;
}

void TAnsiStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

std::string TAnsiStringList::Get(int index) const { return At(index); }

const std::string& TAnsiStringList::At(int index) const {
  CheckIndex(index);
  return FList[size_t(index)].FString;
}

void TAnsiStringList::Put(int index, std::string_view s) {
  // Replacing text in place could break the order, so a sorted list refuses Put. Objects may still
  // be set with PutObject.
  if (FSorted) Error(kSortedListError);
  CheckIndex(index);
  Changing();
  FList[size_t(index)].FString = s;
  Changed();
}

void TAnsiStringList::ReplaceItemText(int index, std::string_view s) {
  if (!FSorted) {
    Put(index, s);
    return;
  }
  // A sorted list keeps its order: the item moves to the new text's place.
  UpdateScope scope(*this);
  TAnsiObjectRef object = GetObject(index);
  Delete(index);
  AddObject(s, std::move(object));
}

TAnsiObjectRef TAnsiStringList::GetObject(int index) const {
  CheckIndex(index);
  return FList[size_t(index)].FObject;
}

void TAnsiStringList::PutObject(int index, TAnsiObjectRef object) {
  CheckIndex(index);
  Changing();
  FList[size_t(index)].FObject = std::move(object);
  Changed();
}

void TAnsiStringList::Insert(int index, std::string_view s) { InsertObject(index, s, nullptr); }

void TAnsiStringList::InsertObject(int index, std::string_view s, TAnsiObjectRef object) {
  if (FSorted) Error(kSortedListError);
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) IndexError(index);
  InsertItem(index, s, std::move(object));
}

void TAnsiStringList::InsertItem(int index, std::string_view s, TAnsiObjectRef object) {
  Changing();
  // Insertion grows the list only when it is full.
  if (Count() == FCapacity) Grow();
  FList.insert(FList.begin() + index, TAnsiStringItem{std::string(s), std::move(object)});
  Changed();
}

void TAnsiStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  FList.erase(FList.begin() + index);
  Changed();
}

void TAnsiStringList::Clear() {
  // Clearing a list that is already empty with zero capacity raises no notifications.
  if (FList.empty() && FCapacity == 0) return;
  Changing();
  FList.clear();
  FList.shrink_to_fit();
  FCapacity = 0;
  Changed();
}

int TAnsiStringList::Add(std::string_view s) { return AddObject(s, nullptr); }

int TAnsiStringList::AddObject(std::string_view s, TAnsiObjectRef object) {
  int index = Count();
  // On a sorted list, Find leaves `index` at the first equal item or at the insertion point. With
  // dupAccept a duplicate is inserted in front of its equals. Error throws, so dupError never
  // falls into dupAccept.
  if (FSorted && Find(s, index)) {
    switch (FDuplicates) {
      case TDuplicates::dupIgnore:
        return index;
      case TDuplicates::dupError:
        Error(kDuplicateError);
      case TDuplicates::dupAccept:
        break;
    }
  }
  InsertItem(index, s, std::move(object));
  return index;
}

int TAnsiStringList::IndexOf(std::string_view s) const {
  if (!FSorted) return TAnsiStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

bool TAnsiStringList::Find(std::string_view s, int& index) const {
  if (!FSorted) {
    // Unsorted lists search linearly, and a miss leaves `index` at Count.
    index = TAnsiStrings::IndexOf(s);
    if (index >= 0) return true;
    index = Count();
    return false;
  }
  // Lower-bound binary search. For ["a","c"], Find("b") ends with lo = 1 and returns false;
  // Find("c") gives index 1 and true.
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareStrings(FList[size_t(mid)].FString, s) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && CompareStrings(FList[size_t(lo)].FString, s) == 0;
}

void TAnsiStringList::Exchange(int index1, int index2) {
  // Swapping two items would break a sorted list's order, and Find with it.
  if (FSorted) Error(kSortedListError);
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(FList[size_t(index1)], FList[size_t(index2)]);
  Changed();
}

void TAnsiStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  if (FSorted) Error(kSortedListError);
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Changing();
  TAnsiStringItem item = std::move(FList[size_t(curIndex)]);
  FList.erase(FList.begin() + curIndex);
  FList.insert(FList.begin() + newIndex, std::move(item));
  Changed();
}

int TAnsiStringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (FCaseSensitive) return a.compare(b);
  return platform::AnsiCompareText(a, b);
}

void TAnsiStringList::QuickSort(int left, int right, const TCompareFn& compare) {
  // Hoare partitioning; the bounds on the scans keep a comparison that is not
  // a consistent order inside the range. The smaller part is sorted by
  // recursion, so the stack stays logarithmic.
  while (left < right) {
    // The pivot is held as an index, not a copy of the element.
    int i = left, j = right, pivot = left + (right - left) / 2;
    do {
      while (i < right && compare(*this, i, pivot) < 0) ++i;
      while (j > left && compare(*this, j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) {
          std::swap(FList[size_t(i)], FList[size_t(j)]);
          // When a swap moves the pivot's element, its index follows the element, so later
          // comparisons still use the same value.
          if (pivot == i)
            pivot = j;
          else if (pivot == j)
            pivot = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurses into the smaller part and loops on the larger one.
    if (j - left < right - i) {
      if (left < j) QuickSort(left, j, compare);
      left = i;
    } else {
      if (i < right) QuickSort(i, right, compare);
      right = j;
    }
  }
}

void TAnsiStringList::Sort() {
  CustomSort([](const TAnsiStringList& list, int a, int b) {
    // Reads FList directly, since QuickSort only passes indexes inside the list.
    return list.CompareStrings(list.FList[size_t(a)].FString, list.FList[size_t(b)].FString);
  });
}

void TAnsiStringList::CustomSort(const TCompareFn& compare) {
  // A sorted list is in order already; a custom order would break Find.
  if (FSorted || Count() < 2 || !compare) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

void TAnsiStringList::SetSorted(bool sorted) {
  if (sorted == FSorted) return;
  // Sorts before setting the flag, because CustomSort refuses to run on a list already marked
  // sorted.
  if (sorted) Sort();
  FSorted = sorted;
}

void TAnsiStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == FCaseSensitive) return;
  FCaseSensitive = caseSensitive;
  // The order depends on case sensitivity, so a sorted list is re-sorted under the new comparison.
  // FSorted is dropped for that call because CustomSort refuses a sorted list.
  if (FSorted && Count() > 1) {
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

}  // namespace pvpad
