/*
 * Unit tests of TAnsiStringList that check each rule through observable results: item order via
 * ItemsOf, lookups via Find and IndexOf, and thrown messages via ErrorOf. Sorted lists are
 * exercised for duplicate rules, insert positions and Windows-1252 case folding, and all lists for
 * bounds errors, capacity growth, name=value items, text conversions, owned objects, batched
 * change events, sorting and assignment. The file test writes into a folder from MakeTempFolder,
 * so it relies on the ProcessSandbox that TestMain creates before the tests run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "base/AnsiStringList.h"
#include "base/Helpers.h"

namespace pvpad {
namespace {

using Items = std::vector<std::string>;

// Copies the items through the base class's iteration so whole lists compare as vectors.
Items ItemsOf(const TAnsiStrings& list) {
  Items items;
  for (const std::string& s : list) items.push_back(s);
  return items;
}

// Adds one item at a time, so a sorted list places and de-duplicates each item as it arrives.
void Fill(TAnsiStringList& list, const Items& items) {
  for (const std::string& s : items) list.Add(s);
}

// The message of the EStringListError `f` throws; "" when it throws none.
std::string ErrorOf(const std::function<void()>& f) {
  // Only EStringListError is caught; any other exception propagates and fails the test.
  try {
    f();
  } catch (const EStringListError& e) {
    return e.what();
  }
  return {};
}

TEST(AnsiStringList, SortedDuplicatesRules) {
  {
    TAnsiStringList list;
    // A sorted list's default rule ignores a duplicate: Add returns the index of the existing item
    // and inserts nothing.
    list.SetSorted(true);
    EXPECT_EQ(list.Add("abc"), 0);
    EXPECT_EQ(list.Add("ABC"), 0);  // case ignored: already there
    EXPECT_EQ(ItemsOf(list), Items{"abc"});
  }
  {
    TAnsiStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupError);
    list.Add("b");
    // Under dupError the duplicate throws and the list is left unchanged.
    EXPECT_EQ(ErrorOf([&] { list.Add("B"); }), "String list does not allow duplicates");
    EXPECT_EQ(ItemsOf(list), Items{"b"});
  }
  {
    TAnsiStringList list;
    list.SetSorted(true);
    list.SetDuplicates(TDuplicates::dupAccept);
    // dupAccept keeps all five: sorted they are a, three case-equal b's in some order, then c.
    Fill(list, {"c", "a", "b", "B", "b"});
    EXPECT_EQ(list.Count(), 5);
    int index = -1;
    EXPECT_TRUE(list.Find("b", index));
    EXPECT_EQ(index, 1);  // the first of the equal items
    EXPECT_EQ(list.Get(0), "a");
    EXPECT_EQ(list.Get(4), "c");
  }
  {
    // Unsorted lists accept anything, whatever the rule.
    TAnsiStringList list;
    list.SetDuplicates(TDuplicates::dupError);
    Fill(list, {"x", "x"});
    EXPECT_EQ(list.Count(), 2);
  }
}

TEST(AnsiStringList, FindGivesInsertPosition) {
  TAnsiStringList list;
  list.SetSorted(true);
  Fill(list, {"delta", "alpha", "charlie"});
  EXPECT_EQ(ItemsOf(list), (Items{"alpha", "charlie", "delta"}));
  // Find fails for each but sets index to where the item would go: "bravo" falls between alpha at
  // 0 and charlie at 1, so 1; "echo" past the end gives Count, 3.
  const std::pair<const char*, int> missing[] = {{"a", 0}, {"bravo", 1}, {"d", 2}, {"echo", 3}};
  for (const auto& [s, pos] : missing) {
    int index = -1;
    EXPECT_FALSE(list.Find(s, index)) << s;
    EXPECT_EQ(index, pos) << s;
  }
  int index = -1;
  // Matching ignores case by default.
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.IndexOf("Delta"), 2);
  EXPECT_EQ(list.IndexOf("zulu"), -1);
  // Added at the position Find reported for it, 1.
  list.Add("bravo");
  EXPECT_EQ(list.Get(1), "bravo");
}

TEST(AnsiStringList, ComparisonFollowsWindows1252) {
  // "ä" 0xE4, "Ä" 0xC4: case-folded they are equal and sort after the ASCII letters.
  TAnsiStringList list;
  list.SetDuplicates(TDuplicates::dupAccept);
  list.SetSorted(true);
  // Sorted without case: A and b by folded ASCII, 0xC4 after both.
  Fill(list, {"b", "\xC4", "A"});
  EXPECT_EQ(ItemsOf(list), (Items{"A", "b", "\xC4"}));
  EXPECT_EQ(list.IndexOf("\xE4"), 2);
  EXPECT_EQ(list.IndexOf("a"), 0);

  // Case-sensitive: bytes; switching re-sorts the sorted list.
  list.Add("a");
  // By bytes 'A' 0x41 < 'a' 0x61 < 'b' 0x62 < 0xC4, and 0xE4 no longer matches 0xC4.
  list.SetCaseSensitive(true);
  EXPECT_EQ(ItemsOf(list), (Items{"A", "a", "b", "\xC4"}));
  EXPECT_EQ(list.IndexOf("\xE4"), -1);
  EXPECT_EQ(list.IndexOf("a"), 1);
  list.Add("B");
  EXPECT_EQ(ItemsOf(list), (Items{"A", "B", "a", "b", "\xC4"}));
  list.SetCaseSensitive(false);
  EXPECT_EQ(list.IndexOf("\xE4"), 4);
  int index;
  EXPECT_TRUE(list.Find("b", index));
}

TEST(AnsiStringList, ErrorsOfSortedListsAndIndexes) {
  TAnsiStringList sorted;
  sorted.SetSorted(true);
  Fill(sorted, {"a", "b", "c"});
  // Every edit that sets a position in a sorted list throws the same message.
  const std::vector<std::function<void()>> notAllowed = {
      [&] { sorted.Insert(0, "x"); },       [&] { sorted.SetStrings(1, "x"); },
      [&] { sorted.Exchange(0, 2); },       [&] { sorted.Move(0, 2); },
      [&] { sorted.InsertObject(0, "x", nullptr); },
  };
  for (const auto& f : notAllowed) EXPECT_EQ(ErrorOf(f), "Operation not allowed on sorted list");
  EXPECT_EQ(ItemsOf(sorted), (Items{"a", "b", "c"}));  // nothing lost or reordered

  TAnsiStringList list;
  Fill(list, {"a", "b", "c"});
  // Each out-of-range call names the bad index in its message; indexes run 0 to Count-1, except
  // that Insert also takes Count.
  const std::vector<std::pair<std::function<void()>, int>> outOfBounds = {
      {[&] { list.Get(-1); }, -1},          {[&] { list.Get(3); }, 3},
      {[&] { list.SetStrings(3, "x"); }, 3}, {[&] { list.Delete(7); }, 7},
      {[&] { list.Objects(-2); }, -2},      {[&] { list.SetObjects(3, nullptr); }, 3},
      {[&] { list.Insert(4, "x"); }, 4},    {[&] { list.Exchange(0, 3); }, 3},
      {[&] { list.Move(3, 0); }, 3},        {[&] { list.Move(0, 3); }, 3},
      {[&] { list.Names(5); }, 5},          {[&] { list.ValueFromIndex(-1); }, -1},
  };
  for (const auto& [f, index] : outOfBounds)
    EXPECT_EQ(ErrorOf(f), "List index out of bounds (" + std::to_string(index) + ")");
  EXPECT_EQ(ItemsOf(list), (Items{"a", "b", "c"}));  // a bad move target keeps the item

  list.Insert(3, "d");  // inserting at Count appends
  // a, b, c, d after the insert; Move(0, 3) takes a to the end, giving b, c, d, a; Exchange(0, 1)
  // swaps the first two, giving c, b, d, a.
  list.Move(0, 3);
  list.Exchange(0, 1);
  EXPECT_EQ(ItemsOf(list), (Items{"c", "b", "d", "a"}));
}

TEST(AnsiStringList, CapacityGrowth) {
  TAnsiStringList list;
  std::vector<int> capacities;
  for (int i = 0; i < 100; ++i) {
    list.Add("x");
    if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
  }
  // Growth adds 4 up to 12, then 16 up to 76, then a quarter of the capacity: 76 + 19 = 95, 95 +
  // 23 = 118.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  // Shrinking the capacity below the 100 items throws.
  EXPECT_FALSE(ErrorOf([&] { list.SetCapacity(50); }).empty());
  list.Clear();
  // Clear also drops the capacity to zero.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(AnsiStringList, NameValueItems) {
  TAnsiStringList list;
  Fill(list, {"k=1=2", "plain", "Key2=v", "=empty name"});
  // The name ends at the first "=", so the value keeps the second; names match without regard to
  // case.
  EXPECT_EQ(list.Values("k"), "1=2");
  EXPECT_EQ(list.Values("KEY2"), "v");
  EXPECT_EQ(list.Values("plain"), "");  // an item without "=" has no name
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.Names(0), "k");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(0), "1=2");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  // "=empty name" has the empty name, so looking up "" finds index 3.
  EXPECT_EQ(list.IndexOfName(""), 3);
  EXPECT_EQ(list.IndexOfName("key2"), 2);

  list.SetValues("k", "3");
  EXPECT_EQ(list.Get(0), "k=3");
  // A missing name is appended as name=value.
  list.SetValues("new", "x");
  EXPECT_EQ(list.Get(list.Count() - 1), "new=x");
  // An empty value deletes the item.
  list.SetValues("k", "");
  EXPECT_EQ(list.IndexOfName("k"), -1);
  list.SetValues("never", "");  // deleting a missing name changes nothing
  EXPECT_EQ(ItemsOf(list), (Items{"plain", "Key2=v", "=empty name", "new=x"}));

  // A sorted list keeps its order when a value changes.
  TAnsiStringList sorted;
  sorted.SetSorted(true);
  Fill(sorted, {"a=1", "b=2", "c=3"});
  // A changed value keeps its item in place; the new "bb=0" goes after "b=2" because '=' sorts
  // before 'b'.
  sorted.SetValues("a", "9");
  sorted.SetValues("bb", "0");
  EXPECT_EQ(ItemsOf(sorted), (Items{"a=9", "b=2", "bb=0", "c=3"}));
  EXPECT_EQ(sorted.Values("a"), "9");
}

TEST(AnsiStringList, TextSplitsAtEveryLineBreak) {
  // SetText replaces every item; \r\n is one break and a lone \r or \n one each, so \n\r is two,
  // and a break at the very end adds no empty item.
  const std::pair<const char*, Items> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const auto& [text, items] : cases) {
    TAnsiStringList list;
    list.Add("old");
    list.SetText(text);
    EXPECT_EQ(ItemsOf(list), items) << text;
  }
  TAnsiStringList list;
  EXPECT_EQ(list.Text(), "");
  Fill(list, {"a", "", "b"});
  // Text puts LineBreak after every item, the last included; an empty item gives an empty line.
  EXPECT_EQ(list.Text(), "a\r\n\r\nb\r\n");
  list.LineBreak = "\n";
  EXPECT_EQ(list.Text(), "a\n\nb\n");
}

TEST(AnsiStringList, CommaAndDelimitedText) {
  struct Case {
    Items items;
    const char* text;
  };
  // CommaText quotes items holding a blank, quote, comma or tab and doubles embedded quotes; an
  // empty item is written empty between commas, but alone as "" so the text still yields one item.
  const Case roundTrips[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c\"d", "", "e,f"}, "\"a b\",\"c\"\"d\",,\"e,f\""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : roundTrips) {
    TAnsiStringList list;
    Fill(list, c.items);
    EXPECT_EQ(list.CommaText(), c.text);
    TAnsiStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(ItemsOf(back), c.items) << c.text;
  }
  // Blanks around an item are dropped, a closing quote ends the item so "ab"cd yields ab then cd,
  // and a leading or trailing comma yields an empty item.
  const std::pair<std::string, Items> parses[] = {
      {"  a , b ,c", {"a", "b", "c"}},
      {"a b", {"a", "b"}},  // a blank separates when the delimiter is not strict
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"\"abc", {"abc"}},  // an unterminated quote takes the rest
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {std::string("a,b\0c", 5), {"a", "b"}},  // the text ends at a NUL
  };
  for (const auto& [text, items] : parses) {
    TAnsiStringList list;
    list.SetCommaText(text);
    EXPECT_EQ(ItemsOf(list), items) << text;
  }

  TAnsiStringList strict;
  strict.Delimiter = ';';
  strict.QuoteChar = '\'';
  strict.StrictDelimiter = true;
  // With StrictDelimiter only ';' separates, so blanks stay inside items, and the quote char keeps
  // "d;e" whole.
  strict.SetDelimitedText("a b; c;'d;e'");
  EXPECT_EQ(ItemsOf(strict), (Items{"a b", " c", "d;e"}));
  // Written back, only the item holding the delimiter is quoted, which reproduces the input.
  EXPECT_EQ(strict.DelimitedText(), "a b; c;'d;e'");
}

TEST(AnsiStringList, ObjectsAreReleasedWithTheirItems) {
  auto object = std::make_shared<int>(42);
  // true makes the list own its objects; they are shared_ptr here, so ownership shows as
  // use_count.
  TAnsiStringList list(true);
  EXPECT_TRUE(list.OwnsObjects());
  list.AddObject("a", object);
  list.AddObject("b", object);
  // One reference held by the test plus one per item gives 3.
  EXPECT_EQ(object.use_count(), 3);
  EXPECT_EQ(list.Objects(1), object);
  list.Delete(0);
  EXPECT_EQ(object.use_count(), 2);
  // A move onto itself changes no references.
  list.Move(0, 0);
  list.Clear();
  EXPECT_EQ(object.use_count(), 1);

  TAnsiStringList sorted;
  sorted.SetSorted(true);
  sorted.AddObject("b", object);
  // "a" sorts before "b", so b and its object move to index 1.
  sorted.AddObject("a", nullptr);
  EXPECT_EQ(sorted.Objects(1), object);  // the object stays with its item
  sorted.SetValues("b", "");             // no name: nothing removed
  EXPECT_EQ(sorted.Count(), 2);
}

TEST(AnsiStringList, ChangeNotificationsAreBatched) {
  TAnsiStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TAnsiStrings&) { ++changing; };
  list.OnChange = [&](TAnsiStrings&) { ++changed; };
  list.Add("a");
  EXPECT_EQ(changing, 1);
  EXPECT_EQ(changed, 1);
  // SetText counts as a single change, not one per line.
  list.SetText("x\ny\nz");
  EXPECT_EQ(changed, 2);
  // Nested BeginUpdate calls defer notification until the outermost EndUpdate, which fires one
  // OnChanging and one OnChange for the whole batch.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("1");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(changed, 2);
  list.EndUpdate();
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(changing, 3);
  list.EndUpdate();  // unbalanced: ignored
  EXPECT_EQ(list.UpdateCount(), 0);

  // A failing batch still ends its update.
  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::dupError);
  // The repeated "q" hits dupError inside SetText's batch; the update count still returns to 0.
  EXPECT_FALSE(ErrorOf([&] { list.SetText("q\nq"); }).empty());
  EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(AnsiStringList, SortingAndAssignment) {
  TAnsiStringList list;
  Fill(list, {"pear", "Apple", "fig", "banana", "apple2", "Fig"});
  // Sort compares without case, so fig and Fig are equal and may come in either order.
  list.Sort();
  const Items sorted = ItemsOf(list);
  EXPECT_EQ((Items{sorted[0], sorted[1], sorted[2], sorted[5]}), (Items{"Apple", "apple2", "banana", "pear"}));
  EXPECT_TRUE((sorted[3] == "fig" && sorted[4] == "Fig") || (sorted[3] == "Fig" && sorted[4] == "fig"));

  // The comparer gets the list and two indexes; the test expects shorter items first, with a
  // negative result placing a before b.
  list.CustomSort([](const TAnsiStringList& l, int a, int b) {
    return int(l.At(a).size()) - int(l.At(b).size());
  });
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(list.Get(i - 1).size(), list.Get(i).size());

  // A large reversed list sorts correctly (and without deep recursion).
  TAnsiStringList big;
  // Every key has six digits, 100001 to 105000, so string order equals numeric order; they are
  // added in descending order before sorting.
  for (int i = 5000; i > 0; --i) big.Add(std::to_string(100000 + i));
  big.SetSorted(true);
  for (int i = 1; i < big.Count(); ++i) ASSERT_LT(big.Get(i - 1), big.Get(i));

  TAnsiStringList copy;
  copy.Add("stale");
  list.Delimiter = ';';
  // Assign replaces "stale" and also copies settings such as Delimiter.
  copy.Assign(list);
  EXPECT_EQ(ItemsOf(copy), ItemsOf(list));
  EXPECT_EQ(copy.Delimiter, ';');
  // Assigning a list to itself leaves it as it was, while AddStrings from itself doubles it, 6
  // items to 12.
  copy.Assign(copy);
  EXPECT_EQ(copy.Count(), list.Count());
  copy.AddStrings(copy);
  EXPECT_EQ(copy.Count(), 2 * list.Count());
}

TEST(AnsiStringList, FilesWithEncodingsAndByteOrderMarks) {
  const std::string folder = test::MakeTempFolder("stringlist");
  TAnsiStringList list;
  Fill(list, {"Gr\xFC\xDF" "e", "line2"});  // "Grüße" in Windows-1252
  struct Case {
    TAnsiEncoding encoding;
    bool bom;
    std::string bytes;
  };
  // Default and Ansi write Windows-1252 bytes with no mark even though WriteBOM is set; each
  // UTF-16 case is 30 bytes, a 2-byte mark plus 14 characters of 2 bytes.
  const Case cases[] = {
      {TAnsiEncoding::Default, true, "Gr\xFC\xDF" "e\r\nline2\r\n"},
      {TAnsiEncoding::Ansi, true, "Gr\xFC\xDF" "e\r\nline2\r\n"},
      {TAnsiEncoding::Utf8, true, "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e\r\nline2\r\n"},
      {TAnsiEncoding::Utf8, false, "Gr\xC3\xBC\xC3\x9F" "e\r\nline2\r\n"},
      {TAnsiEncoding::Utf16LE, true, std::string("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0\r\0\n\0l\0i\0n\0e\0" "2\0\r\0\n\0", 30)},
      {TAnsiEncoding::Utf16BE, true, std::string("\xFE\xFF\0G\0r\0\xFC\0\xDF\0e\0\r\0\n\0l\0i\0n\0e\0" "2\0\r\0\n", 30)},
  };
  for (const Case& c : cases) {
    const std::string file = folder + "/list.txt";
    list.WriteBOM = c.bom;
    ASSERT_TRUE(list.SaveToFile(file, c.encoding));
    std::string bytes;
    ASSERT_TRUE(ReadFileToAnsiString(file, bytes));
    EXPECT_EQ(bytes, c.bytes) << int(c.encoding);
    // With a mark any encoding asked for is overruled; without one it is used.
    TAnsiStringList back;
    EXPECT_TRUE(back.LoadFromFile(file, c.bom ? TAnsiEncoding::Ansi : c.encoding));
    EXPECT_EQ(ItemsOf(back), ItemsOf(list)) << int(c.encoding);
  }
  TAnsiStringList missing;
  missing.Add("kept");
  // A missing file fails the load and leaves the old items in place.
  EXPECT_FALSE(missing.LoadFromFile(folder + "/no-such-file"));
  EXPECT_EQ(ItemsOf(missing), Items{"kept"});
  // Saving into a missing folder returns false.
  EXPECT_FALSE(list.SaveToFile(folder + "/no-such-folder/list.txt"));
}

}  // namespace
}  // namespace pvpad
