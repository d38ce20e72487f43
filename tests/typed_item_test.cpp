// Tests of the typed items s, d and PickedObject: creation, casts by type name, reading the
// value back, content text and the taking of content text.
#include "KEXStatsTreeUtilities.h"
#include "member_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace
{
using ItemPtr = std::unique_ptr<KEXStatsTreeDataItem>;

// Copies the bytes of the double, which is the well-defined way to look at them. Comparing bits
// tells -0.0 from 0.0 and lets a NaN equal itself, which == on doubles does not. It relies on
// double being 64 bits wide.
std::uint64_t Bits(double iValue)
{
  std::uint64_t bits = 0;
  std::memcpy(&bits, &iValue, sizeof bits);
  return bits;
}

TEST(TypedItemTest, TypeNames)
{
  const ItemPtr s(KEXStatsTreeDataItem_s::New());
  const ItemPtr d(KEXStatsTreeDataItem_d::New());
  const ItemPtr picked(KEXStatsTreeDataItem_PickedObject::New());
  EXPECT_EQ(1, s->TypeName() == "s");
  EXPECT_EQ(1, d->TypeName() == "d");
  EXPECT_EQ(1, picked->TypeName() == "PickedObject");
  EXPECT_EQ(1, picked->DoesNameMatch("PickedObject"));
  EXPECT_EQ(0, picked->DoesNameMatch("s"));
  // The match is exact: a leading space is not trimmed away here.
  EXPECT_EQ(0, s->DoesNameMatch(" s"));
}

TEST(TypedItemTest, CastsGoByTypeName)
{
  KEXStatsTreeDataTree root;
  const ItemPtr s(KEXStatsTreeDataItem_s::New("text"));
  const ItemPtr d(KEXStatsTreeDataItem_d::New(1.5));
  const ItemPtr picked(KEXStatsTreeDataItem_PickedObject::New("text"));
  // Each item is put through all three casts, so a cast that accepts too much fails as surely as
  // one that refuses its own type.
  struct Case
  {
    const char* description;
    KEXStatsTreeDataItem* item;
    bool isS;
    bool isD;
    bool isPicked;
  };
  const Case cases[] = {
      {"s item", s.get(), true, false, false},
      {"d item", d.get(), false, true, false},
      {"PickedObject item, alike to s but not an s", picked.get(), false, false, true},
      {"tree root", &root, false, false, false},
      {"null pointer", nullptr, false, false, false},
  };
  for (const Case& c : cases)
  {
    KEXStatsTreeDataItem* asS = KEXStatsTreeDataItem_s::DynamicCast(c.item);
    KEXStatsTreeDataItem* asD = KEXStatsTreeDataItem_d::DynamicCast(c.item);
    KEXStatsTreeDataItem* asPicked = KEXStatsTreeDataItem_PickedObject::DynamicCast(c.item);
    // Compares pointers, so a successful cast must give back the very same object, and a null
    // input must give null.
    EXPECT_EQ(c.isS ? c.item : nullptr, asS) << c.description;
    EXPECT_EQ(c.isD ? c.item : nullptr, asD) << c.description;
    EXPECT_EQ(c.isPicked ? c.item : nullptr, asPicked) << c.description;
  }
}

TEST(TypedItemTest, GetStringGivesTheValueOnlyForItsOwnType)
{
  KEXStatsTreeDataTree root;
  const ItemPtr s(KEXStatsTreeDataItem_s::New("abc"));
  const ItemPtr picked(KEXStatsTreeDataItem_PickedObject::New("Face.3"));
  const ItemPtr d(KEXStatsTreeDataItem_d::New(2.0));

  // Starts with a text that neither item holds, so the checks below can pass only if GetString
  // really wrote to it.
  KEXString value("untouched");
  EXPECT_EQ(1, KEXStatsTreeDataItem_s::GetString(*s, value));
  EXPECT_EQ(1, value == "abc");
  EXPECT_EQ(1, KEXStatsTreeDataItem_PickedObject::GetString(*picked, value));
  EXPECT_EQ(1, value == "Face.3");

  struct Case
  {
    const char* description;
    // Both GetString functions are static with the same signature, so one plain function pointer
    // can drive all rows.
    unsigned char (*get)(KEXStatsTreeDataItem&, KEXString&);
    KEXStatsTreeDataItem* item;
  };
  const Case wrongTypes[] = {
      {"s of a d item", &KEXStatsTreeDataItem_s::GetString, d.get()},
      {"s of a PickedObject item", &KEXStatsTreeDataItem_s::GetString, picked.get()},
      {"s of the root", &KEXStatsTreeDataItem_s::GetString, &root},
      {"PickedObject of an s item", &KEXStatsTreeDataItem_PickedObject::GetString, s.get()},
      {"PickedObject of a d item", &KEXStatsTreeDataItem_PickedObject::GetString, d.get()},
  };
  for (const Case& c : wrongTypes)
  {
    KEXString output("untouched");
    EXPECT_EQ(0, c.get(*c.item, output)) << c.description;
    // On a wrong type the call returns 0 and must leave the caller's text alone, so callers can
    // set a default beforehand.
    EXPECT_EQ(1, output == "untouched") << c.description;
  }
}

TEST(TypedItemTest, GetDoubleValueGivesTheValueOnlyForD)
{
  const ItemPtr blank(KEXStatsTreeDataItem_d::New());
  const ItemPtr negative(KEXStatsTreeDataItem_d::New(-7.25));
  // Starting at 99 makes the blank item's 0.0 visible as a value that was written, not one left
  // over.
  double value = 99.0;
  EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*blank, value));
  EXPECT_EQ(0.0, value);
  EXPECT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*negative, value));
  EXPECT_EQ(-7.25, value);

  KEXStatsTreeDataTree root;
  // These texts would read as numbers, which shows that the item's type decides and not what its
  // content looks like.
  const ItemPtr s(KEXStatsTreeDataItem_s::New("1.5"));
  const ItemPtr picked(KEXStatsTreeDataItem_PickedObject::New("1.5"));
  // The cast gives the root the same pointer type as the others, because the elements of a braced
  // list must agree in type for the loop to compile.
  for (KEXStatsTreeDataItem* other : {static_cast<KEXStatsTreeDataItem*>(&root), s.get(), picked.get()})
  {
    double output = 99.0;
    EXPECT_EQ(0, KEXStatsTreeDataItem_d::GetDoubleValue(*other, output)) << other->TypeName();
    EXPECT_EQ(99.0, output) << other->TypeName();
  }
}

TEST(TypedItemTest, DValuesAreStoredUnchanged)
{
  // Values that a conversion or some arithmetic on the way could alter: the sign of zero, the
  // smallest and largest magnitudes, infinity and NaN.
  const double values[] = {-0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (const double value : values)
  {
    const ItemPtr d(KEXStatsTreeDataItem_d::New(value));
    double output = 1.0;
    ASSERT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*d, output));
    EXPECT_EQ(Bits(value), Bits(output)) << value;
  }
}

TEST(TypedItemTest, NewItemsHaveNoChildren)
{
  // Each type is made both with and without a value, so both ways of creating an item are checked
  // for a child list that starts empty.
  const ItemPtr items[] = {ItemPtr(KEXStatsTreeDataItem_s::New()), ItemPtr(KEXStatsTreeDataItem_s::New("x")),
                           ItemPtr(KEXStatsTreeDataItem_d::New()), ItemPtr(KEXStatsTreeDataItem_d::New(3.0)),
                           ItemPtr(KEXStatsTreeDataItem_PickedObject::New()),
                           ItemPtr(KEXStatsTreeDataItem_PickedObject::New("x"))};
  for (const ItemPtr& item : items) EXPECT_EQ(0, ItemAccess::ChildrenOf(*item).Size()) << item->TypeName();
}

TEST(TypedItemTest, StringItemsKeepAnyBytes)
{
  KEXString bytes("a|b\\c");
  // Added one character at a time, because a null byte inside the literal would end the text
  // there.
  bytes += KEXChar('\0');
  bytes += KEXChar('\n');
  KEXString source(bytes);
  const ItemPtr s(KEXStatsTreeDataItem_s::New(source));
  const ItemPtr picked(KEXStatsTreeDataItem_PickedObject::New(source));
  // Changed after the items were made. They must still hold the earlier bytes, so an item may not
  // merely refer to the caller's string.
  source = "changed";
  // Pointers to the owners, because a unique_ptr cannot be copied into the list.
  for (const ItemPtr* item : {&s, &picked})
  {
    EXPECT_EQ(1, ItemAccess::ContentOf(**item) == bytes) << (*item)->TypeName() << ": a copy of the value";
  }
  KEXString value;
  ASSERT_EQ(1, KEXStatsTreeDataItem_s::GetString(*s, value));
  EXPECT_EQ(1, value == bytes);
}

TEST(TypedItemTest, DContentIsTheNumberText)
{
  struct Case
  {
    const char* description;
    // A raw pointer that the table does not free; the loop takes ownership of each one.
    KEXStatsTreeDataItem_d* item;
    const char* content;
  };
  // The text for 0.1 has 20 significant digits, which shows the stored double's error. 17 are
  // enough to bring any double back exactly. Short values such as 1.5 get no trailing zeros.
  const Case cases[] = {
      {"blank item", KEXStatsTreeDataItem_d::New(), "0"},
      {"zero", KEXStatsTreeDataItem_d::New(0.0), "0"},
      {"0.1 with its representation error", KEXStatsTreeDataItem_d::New(0.1), "0.10000000000000000555"},
      {"negative zero", KEXStatsTreeDataItem_d::New(-0.0), "-0"},
      {"1.5", KEXStatsTreeDataItem_d::New(1.5), "1.5"},
  };
  for (const Case& c : cases)
  {
    // Taken before the check, so the item is freed at the end of the pass whether the check holds
    // or not.
    const ItemPtr owner(c.item);
    EXPECT_STREQ(c.content, ItemAccess::ContentOf(*c.item)) << c.description;
  }
}

TEST(TypedItemTest, DReadsNumberTextAndAlwaysSucceeds)
{
  struct Case
  {
    const char* description;
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"plain number", "2.5", 2.5},
      {"surrounded by spaces", "  2.5  ", 2.5},
      {"no number at all", "abc", 0.0},
      {"empty text", "", 0.0},
      {"number followed by other text", "12abc", 12.0},
      {"number text of 0.1", "0.10000000000000000555", 0.1},
      {"exponent form", "-1.25e+2", -125.0},
  };
  for (const Case& c : cases)
  {
    // Starts at 42, so the rows that expect 0.0 prove that text without a number overwrites the
    // old value and does not leave it.
    const ItemPtr d(KEXStatsTreeDataItem_d::New(42.0));
    // Returns 1 even for "abc" and for empty text, so a d item cannot make a file read fail by its
    // content. Leading number text is used and the rest ignored: "12abc" gives 12.
    EXPECT_EQ(1, ItemAccess::ReadContent(*d, c.text)) << c.description;
    double value = -1.0;
    ASSERT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*d, value));
    EXPECT_EQ(c.value, value) << c.description;
  }

  const ItemPtr negativeZero(KEXStatsTreeDataItem_d::New(1.0));
  ItemAccess::ReadContent(*negativeZero, "-0");
  double value = 1.0;
  KEXStatsTreeDataItem_d::GetDoubleValue(*negativeZero, value);
  // Compared as bits, since -0.0 == 0.0 is true and a lost sign would pass unseen.
  EXPECT_EQ(Bits(-0.0), Bits(value)) << "negative zero keeps its sign";
}

TEST(TypedItemTest, DContentReadsBackBitForBit)
{
  // 1.0 / 3.0 has no exact binary or decimal form, and the two tiniest entries are the smallest
  // normal magnitude, made negative, and the smallest subnormal. They show at once if the text
  // carries too few digits.
  const double values[] = {0.1, -0.0, 1.0 / 3.0, 1e300, -2.2250738585072014e-308,
                           std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  for (const double value : values)
  {
    const ItemPtr written(KEXStatsTreeDataItem_d::New(value));
    const ItemPtr read(KEXStatsTreeDataItem_d::New());
    ASSERT_EQ(1, ItemAccess::ReadContent(*read, ItemAccess::ContentOf(*written)));
    // None of the tested values has the bits of 0.0, so if GetDoubleValue wrote nothing, the
    // comparison would fail.
    double back = 0.0;
    KEXStatsTreeDataItem_d::GetDoubleValue(*read, back);
    EXPECT_EQ(Bits(value), Bits(back)) << ItemAccess::ContentOf(*written);
  }
}

TEST(TypedItemTest, StringItemsStoreAnyContentText)
{
  // Padding must be kept, and "|\" is stored as it stands: at this level content is plain text,
  // with no escapes to undo.
  const char* texts[] = {"", "  padded  ", "12", "|\\"};
  for (const char* text : texts)
  {
    // Starting from "old" makes the empty row meaningful, as the earlier content must be replaced
    // even by nothing.
    const ItemPtr items[] = {ItemPtr(KEXStatsTreeDataItem_s::New("old")),
                             ItemPtr(KEXStatsTreeDataItem_PickedObject::New("old"))};
    for (const ItemPtr& item : items)
    {
      EXPECT_EQ(1, ItemAccess::ReadContent(*item, text)) << item->TypeName() << " '" << text << "'";
      EXPECT_EQ(1, ItemAccess::ContentOf(*item) == text) << item->TypeName() << " '" << text << "'";
    }
  }
}
} // namespace
