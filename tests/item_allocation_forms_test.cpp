// A program's classes derived from the typed items, made and deleted by every standard form of
// new and delete: each block goes back to where it came from, by the matching form, with the
// object aligned as its class asks. Replaces the global allocation functions to tag and count
// their blocks: its own program, built with and without run-time type information.
#include "KEXStatsTreeUtilities.h"
#include "instrumented_run.h"
#include "member_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
// ---- the global allocation functions, tagging each block with the form that made it ----

enum Form
{
  kPlain,
  kArray,
  kAligned,
  kAlignedArray,
  kForms
};

struct Counts
{
  long made[kForms] = {};
  long freed[kForms] = {};
  // Frees of a block by another form than the one that made it, or of a block no global form made.
  long mismatched = 0;
};

Counts gCounts;

constexpr std::uint64_t kMagic = 0x6b6578626c6f636bULL;

// Right before every block handed out: the form that made it and where its allocation starts.
struct Tag
{
  std::uint64_t magic;
  std::uint32_t form;
  std::uint32_t offset; // from the start of the allocation to the block
};

// At the start of every allocation: the allocations alive, linked by their starts, so that each
// is known by a pointer to its start (valgrind counts a block known only by a pointer inside it
// as possibly lost).
struct Links
{
  char* previous;
  char* next;
};
char* gLive = nullptr;
constexpr std::size_t kHeaderBytes = sizeof(Links) + sizeof(Tag);
static_assert(kHeaderBytes == 32, "the headers keep plain blocks aligned to 16");

Links& LinksOf(char* iStart) { return *reinterpret_cast<Links*>(iStart); }

void* Made(std::size_t iSize, Form iForm, std::size_t iAlignment)
{
  const std::size_t offset = iAlignment > kHeaderBytes ? iAlignment : kHeaderBytes;
  const std::size_t total = (offset + iSize + iAlignment - 1) / iAlignment * iAlignment;
  char* start = static_cast<char*>(iAlignment > 16 ? std::aligned_alloc(iAlignment, total) : std::malloc(total));
  if (!start) return nullptr;
  ++gCounts.made[iForm];
  LinksOf(start) = Links{nullptr, gLive};
  if (gLive) LinksOf(gLive).previous = start;
  gLive = start;
  char* block = start + offset;
  *reinterpret_cast<Tag*>(block - sizeof(Tag)) = Tag{kMagic, static_cast<std::uint32_t>(iForm), static_cast<std::uint32_t>(offset)};
  return block;
}

void* MadeOrThrow(std::size_t iSize, Form iForm, std::size_t iAlignment)
{
  void* block = Made(iSize, iForm, iAlignment);
  if (!block) throw std::bad_alloc();
  return block;
}

void Freed(void* iBlock, Form iForm) noexcept
{
  if (!iBlock) return;
  Tag& tag = *reinterpret_cast<Tag*>(static_cast<char*>(iBlock) - sizeof(Tag));
  if (tag.magic != kMagic || tag.form != static_cast<std::uint32_t>(iForm))
  {
    // Not ours to free: leaving it is safer than guessing.
    ++gCounts.mismatched;
    return;
  }
  ++gCounts.freed[iForm];
  tag.magic = 0;
  char* start = static_cast<char*>(iBlock) - tag.offset;
  const Links links = LinksOf(start);
  (links.previous ? LinksOf(links.previous).next : gLive) = links.next;
  if (links.next) LinksOf(links.next).previous = links.previous;
  std::free(start);
}

constexpr std::size_t kDefaultAlignment = 16;
std::size_t AlignmentOf(std::align_val_t iAlignment) { return static_cast<std::size_t>(iAlignment); }
} // namespace

void* operator new(std::size_t iSize) { return MadeOrThrow(iSize, kPlain, kDefaultAlignment); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept { return Made(iSize, kPlain, kDefaultAlignment); }
void* operator new[](std::size_t iSize) { return MadeOrThrow(iSize, kArray, kDefaultAlignment); }
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept { return Made(iSize, kArray, kDefaultAlignment); }
void* operator new(std::size_t iSize, std::align_val_t iAlignment) { return MadeOrThrow(iSize, kAligned, AlignmentOf(iAlignment)); }
void* operator new(std::size_t iSize, std::align_val_t iAlignment, const std::nothrow_t&) noexcept
{
  return Made(iSize, kAligned, AlignmentOf(iAlignment));
}
void* operator new[](std::size_t iSize, std::align_val_t iAlignment)
{
  return MadeOrThrow(iSize, kAlignedArray, AlignmentOf(iAlignment));
}
void* operator new[](std::size_t iSize, std::align_val_t iAlignment, const std::nothrow_t&) noexcept
{
  return Made(iSize, kAlignedArray, AlignmentOf(iAlignment));
}
void operator delete(void* iBlock) noexcept { Freed(iBlock, kPlain); }
void operator delete(void* iBlock, std::size_t) noexcept { Freed(iBlock, kPlain); }
void operator delete(void* iBlock, const std::nothrow_t&) noexcept { Freed(iBlock, kPlain); }
void operator delete[](void* iBlock) noexcept { Freed(iBlock, kArray); }
void operator delete[](void* iBlock, std::size_t) noexcept { Freed(iBlock, kArray); }
void operator delete[](void* iBlock, const std::nothrow_t&) noexcept { Freed(iBlock, kArray); }
void operator delete(void* iBlock, std::align_val_t) noexcept { Freed(iBlock, kAligned); }
void operator delete(void* iBlock, std::size_t, std::align_val_t) noexcept { Freed(iBlock, kAligned); }
void operator delete(void* iBlock, std::align_val_t, const std::nothrow_t&) noexcept { Freed(iBlock, kAligned); }
void operator delete[](void* iBlock, std::align_val_t) noexcept { Freed(iBlock, kAlignedArray); }
void operator delete[](void* iBlock, std::size_t, std::align_val_t) noexcept { Freed(iBlock, kAlignedArray); }
void operator delete[](void* iBlock, std::align_val_t, const std::nothrow_t&) noexcept { Freed(iBlock, kAlignedArray); }

namespace
{
// ---- the program's classes, each over every typed item ----

// Blocks of a class's own operator new and delete, counted apart from the global ones.
long gOwnMade = 0;
long gOwnFreed = 0;
// While set, the next ThrowingItem constructed throws.
bool gThrowOnConstruction = false;

template <class Item>
struct SameSizeItem : Item
{
};

template <class Item>
struct OtherSizeItem : Item
{
  double extra[3] = {1, 2, 3};
};

// Its own operator new, from the global heap, but no operator delete: the item's is found.
template <class Item>
struct OwnNewItem : Item
{
  static void* operator new(std::size_t iSize)
  {
    ++gOwnMade;
    return ::operator new(iSize);
  }
};

template <class Item>
struct OwnPairItem : Item
{
  static void* operator new(std::size_t iSize)
  {
    ++gOwnMade;
    return std::malloc(iSize);
  }
  static void operator delete(void* iBlock)
  {
    ++gOwnFreed;
    std::free(iBlock);
  }
};

template <class Item>
struct alignas(64) Aligned64Item : Item
{
};

template <class Item>
struct alignas(128) Aligned128Item : Item
{
};

// Thrown without allocating, so that the counts show the item's blocks only.
struct ConstructionFailed
{
};

template <class Item>
struct ThrowingItem : Item
{
  ThrowingItem()
  {
    if (gThrowOnConstruction) throw ConstructionFailed();
  }
};

// ---- the forms ----

enum class Way
{
  kPlain,          // new T, delete through the item base
  kNothrow,        // new (std::nothrow) T
  kAligned,        // new (std::align_val_t(a)) T, freed by the aligned operator delete
  kNothrowAligned, // new (std::align_val_t(a), std::nothrow) T
  kPlacement,      // new (storage) T, destroyed in place
  kArray,          // new T[3], delete[]
  kGlobal,         // ::new T, ::delete
};

const char* NameOf(Way iWay)
{
  switch (iWay)
  {
  case Way::kPlain: return "plain";
  case Way::kNothrow: return "nothrow";
  case Way::kAligned: return "aligned";
  case Way::kNothrowAligned: return "nothrow aligned";
  case Way::kPlacement: return "placement";
  case Way::kArray: return "array";
  default: return "::new and ::delete";
  }
}

// Whether the typed items' pool serves this run (every block is a heap block under
// AddressSanitizer and valgrind's memcheck).
bool PoolServes()
{
#if defined(KEXSTATS_BUILT_WITH_ASAN)
  return false;
#else
  return !KEXSTATS_RUNNING_ON_VALGRIND();
#endif
}

bool AlignedTo(const void* iObject, std::size_t iAlignment)
{
  return reinterpret_cast<std::uintptr_t>(iObject) % iAlignment == 0;
}

// The alignment asked of the explicitly aligned forms: more than any class here needs.
template <class T>
constexpr std::size_t kAskedAlignment = alignof(T) > 256 ? alignof(T) : 256;

// Makes and deletes a T by iWay, with the checks that need the object itself; the counts are
// checked by the caller. With iThrow the constructor throws (the block must be freed all the
// same). A class with its own operator new (kOwnNew) hides the forms it does not declare, as any
// class does, so only the plain, placement and global forms apply to it.
template <class T, bool kOwnNew>
void MakeAndDelete(Way iWay, bool iThrow)
{
  gThrowOnConstruction = iThrow;
  try
  {
    if constexpr (kOwnNew)
    {
      if (iWay != Way::kPlain && iWay != Way::kPlacement && iWay != Way::kGlobal)
      {
        ADD_FAILURE() << "a form that the class hides";
        return;
      }
    }
    switch (iWay)
    {
    case Way::kPlain:
    {
      T* item = new T;
      EXPECT_TRUE(AlignedTo(item, alignof(T)));
      KEXStatsTreeDataItem* asItem = item;
      delete asItem;
      break;
    }
    case Way::kNothrow:
      if constexpr (!kOwnNew)
      {
        T* item = new (std::nothrow) T;
        ASSERT_NE(nullptr, item);
        EXPECT_TRUE(AlignedTo(item, alignof(T)));
        KEXStatsTreeDataItem* asItem = item;
        delete asItem;
      }
      break;
    case Way::kAligned:
    case Way::kNothrowAligned:
      if constexpr (!kOwnNew)
      {
        const std::align_val_t alignment = static_cast<std::align_val_t>(kAskedAlignment<T>);
        T* item = iWay == Way::kAligned ? new (alignment) T : new (alignment, std::nothrow) T;
        ASSERT_NE(nullptr, item);
        EXPECT_TRUE(AlignedTo(item, kAskedAlignment<T>));
        item->~T();
        T::operator delete(item, alignment);
      }
      break;
    case Way::kPlacement:
    {
      alignas(T) unsigned char storage[sizeof(T)];
      T* item = ::new (storage) T;
      EXPECT_EQ(static_cast<void*>(storage), static_cast<void*>(item));
      item->~T();
      break;
    }
    case Way::kArray:
      if constexpr (!kOwnNew)
      {
        T* items = new T[3];
        for (int index = 0; index < 3; ++index) EXPECT_TRUE(AlignedTo(items + index, alignof(T)));
        delete[] items;
      }
      break;
    case Way::kGlobal:
    {
      T* item = ::new T;
      EXPECT_TRUE(AlignedTo(item, alignof(T)));
      ::delete item;
      break;
    }
    }
  }
  catch (const ConstructionFailed&)
  {
    EXPECT_TRUE(iThrow) << "a constructor threw unasked";
  }
  gThrowOnConstruction = false;
}

struct Case
{
  std::string description;
  std::function<void(Way, bool)> run;
  // The size of the item it derives from, and its own.
  std::size_t itemSize;
  std::size_t size;
  bool overAligned;
  bool ownNew;      // has an operator new of its own (the forms it does not declare are hidden)
  bool ownDelete;   // ... and an operator delete
  bool throws;
};

template <template <class> class Derived, class Item, bool kOwnNew, bool kOwnDelete, bool kThrows>
Case CaseOf(const char* iClass, const char* iItem)
{
  using T = Derived<Item>;
  return Case{std::string(iClass) + " over " + iItem, [](Way iWay, bool iThrow) { MakeAndDelete<T, kOwnNew>(iWay, iThrow); },
              sizeof(Item), sizeof(T), alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__, kOwnNew, kOwnDelete, kThrows};
}

template <template <class> class Derived, bool kOwnNew = false, bool kOwnDelete = false, bool kThrows = false>
void AddOverEveryItem(std::vector<Case>& ioCases, const char* iClass)
{
  ioCases.push_back(CaseOf<Derived, KEXStatsTreeDataItem_s, kOwnNew, kOwnDelete, kThrows>(iClass, "s"));
  ioCases.push_back(CaseOf<Derived, KEXStatsTreeDataItem_d, kOwnNew, kOwnDelete, kThrows>(iClass, "d"));
  ioCases.push_back(CaseOf<Derived, KEXStatsTreeDataItem_PickedObject, kOwnNew, kOwnDelete, kThrows>(iClass, "PickedObject"));
}

std::vector<Case> Cases()
{
  std::vector<Case> cases;
  AddOverEveryItem<SameSizeItem>(cases, "a class of the item's own size");
  AddOverEveryItem<OtherSizeItem>(cases, "a larger class");
  AddOverEveryItem<OwnNewItem, true>(cases, "a class with its own operator new only");
  AddOverEveryItem<OwnPairItem, true, true>(cases, "a class with its own operator new and delete");
  AddOverEveryItem<Aligned64Item>(cases, "an alignas(64) class");
  AddOverEveryItem<Aligned128Item>(cases, "an alignas(128) class");
  AddOverEveryItem<ThrowingItem, false, false, true>(cases, "a class whose constructor throws");
  return cases;
}

// The global form that a case's blocks come from, or kForms for the pool or none at all.
Form GlobalFormOf(const Case& iCase, Way iWay)
{
  switch (iWay)
  {
  case Way::kPlacement: return kForms;
  case Way::kArray: return iCase.overAligned ? kAlignedArray : kArray;
  case Way::kAligned:
  case Way::kNothrowAligned: return kAligned;
  case Way::kGlobal: return iCase.overAligned ? kAligned : kPlain;
  default:
    if (iCase.ownNew) return iCase.ownDelete ? kForms : kPlain;
    if (iCase.overAligned) return kAligned;
    return PoolServes() && iCase.size == iCase.itemSize ? kForms : kPlain;
  }
}

TEST(ItemAllocationForms, EveryBlockGoesBackToWhereItCameFromByTheMatchingForm)
{
  const Way ways[] = {Way::kPlain, Way::kNothrow,   Way::kAligned, Way::kNothrowAligned,
                      Way::kPlacement, Way::kArray, Way::kGlobal};
  // What the pool makes once per process and thread exists before the first count.
  delete KEXStatsTreeDataItem_s::New();
  delete KEXStatsTreeDataItem_d::New();
  const std::vector<Case> cases = Cases();
  for (const Case& testCase : cases)
  {
    for (const Way way : ways)
    {
      // A class's own operator new hides the forms it does not declare, as for any class.
      if (testCase.ownNew && way != Way::kPlain && way != Way::kPlacement && way != Way::kGlobal) continue;
      for (const bool fail : {false, true})
      {
        if (fail && !testCase.throws) continue;
        SCOPED_TRACE(testCase.description + ", " + NameOf(way) + (fail ? ", the constructor throwing" : ""));
        const Counts before = gCounts;
        const long ownMade = gOwnMade;
        const long ownFreed = gOwnFreed;
        testCase.run(way, fail);
        EXPECT_EQ(before.mismatched, gCounts.mismatched) << "a block was freed by another form than the one that made it";
        for (int form = 0; form < kForms; ++form)
          EXPECT_EQ(gCounts.made[form] - before.made[form], gCounts.freed[form] - before.freed[form]) << "form " << form;
        // Arrays hold three objects; a throwing constructor stops at the first.
        const long objects = way == Way::kArray && !fail ? 3 : 1;
        const bool ownBlocks = testCase.ownNew && way == Way::kPlain;
        EXPECT_EQ(ownBlocks ? objects : 0, gOwnMade - ownMade);
        EXPECT_EQ(ownBlocks && testCase.ownDelete ? objects : 0, gOwnFreed - ownFreed);
        const Form global = GlobalFormOf(testCase, way);
        for (int form = 0; form < kForms; ++form)
          EXPECT_EQ(form == global ? 1 : 0, gCounts.made[form] - before.made[form]) << "blocks made by form " << form;
      }
    }
  }
}

// Items of the library itself keep their values however the blocks around them were made and
// freed.
TEST(ItemAllocationForms, ItemsAmongBlocksOfEveryFormKeepTheirValues)
{
  KEXStatsTreeDataTree root;
  std::vector<KEXStatsTreeDataItem*> foreign;
  for (int index = 0; index < 300; ++index)
  {
    root.AddChild(KEXStatsTreeDataItem_s::New(KEXString(std::to_string(index).c_str())));
    root.AddChild(KEXStatsTreeDataItem_d::New(index + 0.5));
    foreign.push_back(::new SameSizeItem<KEXStatsTreeDataItem_s>);
    foreign.push_back(new OtherSizeItem<KEXStatsTreeDataItem_d>);
    foreign.push_back(new Aligned64Item<KEXStatsTreeDataItem_PickedObject>);
  }
  for (KEXStatsTreeDataItem* item : foreign) delete item;
  // The library's own items made after the foreign blocks went back come from where they did.
  for (int index = 300; index < 600; ++index)
  {
    root.AddChild(KEXStatsTreeDataItem_s::New(KEXString(std::to_string(index).c_str())));
    root.AddChild(KEXStatsTreeDataItem_d::New(index + 0.5));
  }
  KEXRawCollPV& children = ItemAccess::ChildrenOf(root);
  ASSERT_EQ(1200, children.Size());
  for (int index = 0; index < 600; ++index)
  {
    KEXString text;
    double value = 0;
    ASSERT_EQ(1, KEXStatsTreeDataItem_s::GetString(*static_cast<KEXStatsTreeDataItem*>(children[2 * index + 1]), text));
    EXPECT_EQ(std::to_string(index), std::string(text.operator const char*()));
    ASSERT_EQ(1, KEXStatsTreeDataItem_d::GetDoubleValue(*static_cast<KEXStatsTreeDataItem*>(children[2 * index + 2]), value));
    EXPECT_EQ(index + 0.5, value);
  }
  EXPECT_EQ(0, gCounts.mismatched);
}
} // namespace
