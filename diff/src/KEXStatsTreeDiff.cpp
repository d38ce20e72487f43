// The difference engine's walk. Pairs are compared with an explicit stack of frames, one per
// pair whose children are being paired; a difference's paths are built from the frames only
// when the difference is kept, so trees that differ little cost time linear in their items.
#include "KEXStatsTreeDiff.h"

#include "KEXStatsTreeAlignment.h"
#include "KEXStatsTreeItemAccess.h"
#include "KEXStatsTreeMemberAccess.h"
#include "KEXStatsTreePathText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <unordered_map>

namespace kexstats
{
namespace
{
using internal::Run;
using internal::Step;
using ItemMembers = KEXStatsTreeMemberAccess::ItemAccess;
using KEXStatsTreeMemberAccess::StringOfPickedObject;
using KEXStatsTreeMemberAccess::StringOfS;
using ValueOfD = KEXStatsTreeMemberAccess::NumberAccess;
using KEXStatsTreeItemAccess::ContentOf;
using KEXStatsTreeItemAccess::CountItems;
using KEXStatsTreeItemAccess::TypeNameOf;

// What decides how an item compares: the library's three value types, the root, and a
// program's own types (which the engine asks through their own IsSameAs).
enum class ItemClass
{
  Root,
  S,
  D,
  PickedObject,
  Other
};

// By the type name's length first: this runs once for every item of both trees.
ItemClass ClassOf(const KEXStatsTreeDataItem& iItem)
{
  static const KEXString kPickedObject("PickedObject");
  static const KEXString kRoot("__RootOfDataTree__");
  const KEXString type = iItem.TypeName();
  switch (type.GetLengthInChar())
  {
  case 1:
    if (type[0] == KEXChar('d')) return ItemClass::D;
    return type[0] == KEXChar('s') ? ItemClass::S : ItemClass::Other;
  case 12: return type == kPickedObject ? ItemClass::PickedObject : ItemClass::Other;
  case 18: return type == kRoot ? ItemClass::Root : ItemClass::Other;
  default: return ItemClass::Other;
  }
}

bool ComparesChildren(ItemClass iClass)
{
  return iClass == ItemClass::Root || iClass == ItemClass::Other;
}

// Takes std::cout away while it lives: a program type's IsSameAs prints the library's report
// lines, which the caller of the engine has already seen or captured once.
class MutedOutput : public std::streambuf
{
public:
  MutedOutput() : mSaved(std::cout.rdbuf(this)) {}
  ~MutedOutput() override { std::cout.rdbuf(mSaved); }
  MutedOutput(const MutedOutput&) = delete;
  MutedOutput& operator=(const MutedOutput&) = delete;

protected:
  std::streamsize xsputn(const char*, std::streamsize iCount) override { return iCount; }
  int_type overflow(int_type iByte) override { return traits_type::not_eof(iByte); }

private:
  std::streambuf* mSaved;
};

// What the current item's own IsSameAs says of the pair: the verdict of a program type's pair
// is its class's, whatever it compares.
bool OwnVerdict(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline)
{
  const MutedOutput muted;
  return iCurrent.IsSameAs(iBaseline) == 1;
}

// An item with its class and number of children, worked out once.
struct Node
{
  KEXStatsTreeDataItem* item;
  ItemClass itemClass;
  int childCount;
};

Node NodeOf(KEXStatsTreeDataItem& iItem)
{
  return {&iItem, ClassOf(iItem), ItemMembers::ChildrenOf(iItem).Size()};
}

// The labels' one rule: an s item labels the items after it in its list and the items below
// it, until another s item takes over. iLabel is the label where iItem stands; the result is
// the label after it, which is also the one its children start with.
const KEXString* LabelAfter(const KEXString* iLabel, const Node& iItem)
{
  return iItem.itemClass == ItemClass::S ? &StringOfS::Of(*iItem.item) : iLabel;
}

bool SameType(const Node& iCurrent, const Node& iBaseline)
{
  if (iCurrent.itemClass != iBaseline.itemClass) return false;
  return iCurrent.itemClass != ItemClass::Other || iCurrent.item->TypeName() == iBaseline.item->TypeName();
}

// The library's rule for two d values: equal as doubles, or both not-a-number.
bool SameNumber(double iCurrent, double iBaseline)
{
  return iCurrent == iBaseline || (std::isnan(iCurrent) && std::isnan(iBaseline));
}

// The alignment key: type and value for the value types, type and number of children for the
// others. Two items whose keys differ always fail the library's check of that pair, so an
// alignment that strays from positions where the check looks proves the check fails there.
bool SameKey(const Node& iCurrent, const Node& iBaseline)
{
  if (!SameType(iCurrent, iBaseline)) return false;
  switch (iCurrent.itemClass)
  {
  case ItemClass::S: return StringOfS::Of(*iCurrent.item) == StringOfS::Of(*iBaseline.item);
  case ItemClass::PickedObject: return StringOfPickedObject::Of(*iCurrent.item) == StringOfPickedObject::Of(*iBaseline.item);
  case ItemClass::D: return SameNumber(ValueOfD::Of(*iCurrent.item), ValueOfD::Of(*iBaseline.item));
  default: return iCurrent.childCount == iBaseline.childCount;
  }
}

// The ignored paths as a tree of positions.
struct IgnoreNode
{
  std::map<int, IgnoreNode> children;
  bool ignored = false;
  std::string path; // normalised; empty for the root, which Compare names itself
};

IgnoreNode BuildIgnoreTree(const std::set<std::string>& iPaths)
{
  IgnoreNode root;
  for (const std::string& given : iPaths)
  {
    std::string path;
    if (!NormalisePath(given, path)) continue;
    IgnoreNode* node = &root;
    for (std::size_t at = 1; at < path.size();)
    {
      const std::size_t slash = std::min(path.find('/', at), path.size());
      const int position = std::atoi(path.substr(at, slash - at).c_str());
      node = &node->children[position];
      node->path = path.substr(0, slash);
      at = slash + 1;
    }
    node->ignored = true;
  }
  return root;
}

// Where an item stands: its view by the library's check, whether it is ignored, the ignore
// tree's node for its path (null when no ignored path lies below), and the labels before it.
struct Place
{
  LibraryView view;
  bool ignored;
  const IgnoreNode* ignoreNode;
  const KEXString* currentLabel;
  const KEXString* baselineLabel;
};

// What is needed to name a pair that its own IsSameAs failed when nothing in its subtree showed
// why: the compared differences and the list of differences as they were before the pair.
struct OwnCheck
{
  Place place;
  long comparedBefore = 0;
  std::size_t differencesBefore = 0;
};

// One pair whose children are being paired. The children are walked in three phases: first
// pairs by position while their keys are equal (or all common positions, for Positional),
// then the runs of an alignment (or the one-sided tail), then done.
struct Frame
{
  Node current;
  Node baseline;
  Place children; // the place of the children, labels updated as the walk passes s items
  int nextCurrent = 1;
  int nextBaseline = 1;
  // Positions of the child being handled, for paths (0: none on that side).
  int atCurrent = 0;
  int atBaseline = 0;
  bool streaming = true;
  std::size_t runBegin = 0; // the frame's runs in the shared run stack
  std::size_t runNext = 0;
  int runOffset = 0;
  // Children from position cacheFrom on (0: none) have their nodes in the shared node stacks,
  // from these indexes on, so that no item is classified twice.
  int cacheFrom = 0;
  std::size_t currentCacheBegin = 0;
  std::size_t baselineCacheBegin = 0;
  // A program type's pair that its own IsSameAs failed (see OwnCheck).
  bool ownCheckFailed = false;
  OwnCheck ownCheck;
};

const KEXString kNoLabel;

std::string StdString(const KEXString& iText)
{
  return std::string(static_cast<const char*>(iText), static_cast<std::size_t>(iText.GetLengthInChar()));
}

// Lists the d items of a tree with their labels, the label rule kept as the walk below keeps
// it: one running label per list being walked.
class NumberLister
{
public:
  KEXStatsTreeWalk::Next Enter(KEXStatsTreeDataItem& iItem, const KEXStatsTreeWalk::Place& iPlace)
  {
    const Node node = NodeOf(iItem);
    const KEXString* label = mLabels.empty() ? &kNoLabel : mLabels.back();
    if (node.itemClass == ItemClass::D)
    {
      LabelledNumber number;
      number.label = StdString(*label);
      number.ordinal = ++mOrdinals[number.label];
      for (int position : iPlace.path) number.path += '/' + std::to_string(position);
      if (number.path.empty()) number.path = "/";
      number.value = ValueOfD::Of(iItem);
      mNumbers.push_back(std::move(number));
    }
    if (!mLabels.empty()) mLabels.back() = LabelAfter(label, node);
    mLabels.push_back(LabelAfter(label, node));
    return KEXStatsTreeWalk::Next::IntoChildren;
  }

  bool Leave(KEXStatsTreeDataItem&, const KEXStatsTreeWalk::Place&)
  {
    mLabels.pop_back();
    return true;
  }

  std::vector<LabelledNumber> Take() { return std::move(mNumbers); }

private:
  std::vector<const KEXString*> mLabels; // the running label of each list being walked, then the item's children's
  std::unordered_map<std::string, long> mOrdinals;
  std::vector<LabelledNumber> mNumbers;
};

class Walk
{
public:
  explicit Walk(const DiffOptions& iOptions) : mOptions(iOptions), mIgnore(BuildIgnoreTree(iOptions.ignoredPaths))
  {
    mResult.pairing = iOptions.pairing;
    mBudgetLeft = iOptions.alignmentBudgetTotal;
  }

  DiffResult Compare(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline)
  {
    const Node current = NodeOf(iCurrent);
    const Node baseline = NodeOf(iBaseline);
    const bool ignored = mIgnore.ignored;
    if (ignored) mResult.ignoredPathsMet.insert("/");
    ComparePair(current, baseline, {LibraryView::Compared, ignored, &mIgnore, &kNoLabel, &kNoLabel}, false);
    while (!mFrames.empty()) Advance();
    RankLabels();
    return std::move(mResult);
  }

private:
  // Handles the next child (or pair of children) of the top frame, or pops it when done.
  void Advance()
  {
    Frame& frame = mFrames.back();
    if (frame.streaming && StreamNextPair(frame)) return;
    if (frame.streaming)
    {
      frame.streaming = false;
      PlanRemainder(frame);
      return;
    }
    if (frame.runNext == mRuns.size())
    {
      mRuns.resize(frame.runBegin);
      mCurrentNodes.resize(frame.currentCacheBegin);
      mBaselineNodes.resize(frame.baselineCacheBegin);
      const Frame done = frame;
      mFrames.pop_back();
      if (done.ownCheckFailed) NameFailedOwnCheck(done.ownCheck, done.current, done.baseline);
      return;
    }
    Run& run = mRuns[frame.runNext];
    const Step step = run.step;
    if (++frame.runOffset == run.count)
    {
      ++frame.runNext;
      frame.runOffset = 0;
    }
    if (step == Step::Pair || step == Step::Same)
      HandlePair(frame, NodeAt(frame, true, frame.nextCurrent), NodeAt(frame, false, frame.nextBaseline), step == Step::Same);
    else
      HandleOneSided(frame, step == Step::OnlyCurrent);
  }

  // Pairs the next children by position while that pairing is the alignment's; false when
  // the common prefix has ended.
  bool StreamNextPair(Frame& ioFrame)
  {
    if (ioFrame.nextCurrent > ioFrame.current.childCount || ioFrame.nextBaseline > ioFrame.baseline.childCount) return false;
    const Node current = NodeOf(ItemMembers::ChildAt(*ioFrame.current.item, ioFrame.nextCurrent));
    const Node baseline = NodeOf(ItemMembers::ChildAt(*ioFrame.baseline.item, ioFrame.nextBaseline));
    const bool aligned = mOptions.pairing == Pairing::Aligned;
    if (aligned && !SameKey(current, baseline)) return false;
    HandlePair(ioFrame, current, baseline, aligned);
    return true;
  }

  // After the common prefix: the runs for the rest of the children, above those of the frames
  // below (built apart, so that they never merge with a parent's last run).
  void PlanRemainder(Frame& ioFrame)
  {
    const int first = ioFrame.nextCurrent; // equal to nextBaseline here
    const int currentLeft = ioFrame.current.childCount - first + 1;
    const int baselineLeft = ioFrame.baseline.childCount - first + 1;
    ioFrame.currentCacheBegin = mCurrentNodes.size();
    ioFrame.baselineCacheBegin = mBaselineNodes.size();
    std::vector<Run> runs;
    if (mOptions.pairing == Pairing::Positional || !AlignRemainder(ioFrame, first, currentLeft, baselineLeft, runs))
    {
      runs.clear();
      internal::AppendInOrder(currentLeft, baselineLeft, runs);
    }
    ioFrame.runBegin = ioFrame.runNext = mRuns.size();
    mRuns.insert(mRuns.end(), runs.begin(), runs.end());
  }

  // Aligns the children from position iFirst on into oRuns, after trimming their common end;
  // false when the budget does not allow it (the pair is then listed as paired by position).
  bool AlignRemainder(Frame& ioFrame, int iFirst, int iCurrentLeft, int iBaselineLeft, std::vector<Run>& oRuns)
  {
    for (int i = 0; i < iCurrentLeft; ++i) mCurrentNodes.push_back(NodeOf(ItemMembers::ChildAt(*ioFrame.current.item, iFirst + i)));
    for (int j = 0; j < iBaselineLeft; ++j) mBaselineNodes.push_back(NodeOf(ItemMembers::ChildAt(*ioFrame.baseline.item, iFirst + j)));
    ioFrame.cacheFrom = iFirst;
    const Node* current = mCurrentNodes.data() + ioFrame.currentCacheBegin;
    const Node* baseline = mBaselineNodes.data() + ioFrame.baselineCacheBegin;
    int suffix = 0;
    while (suffix < iCurrentLeft && suffix < iBaselineLeft &&
           SameKey(current[iCurrentLeft - 1 - suffix], baseline[iBaselineLeft - 1 - suffix]))
      ++suffix;
    const int currentMiddle = iCurrentLeft - suffix;
    const int baselineMiddle = iBaselineLeft - suffix;
    bool aligned = currentMiddle == 0 || baselineMiddle == 0;
    if (aligned)
    {
      internal::AppendRun(oRuns, Step::OnlyCurrent, currentMiddle);
      internal::AppendRun(oRuns, Step::OnlyBaseline, baselineMiddle);
    }
    else
      aligned = AlignMiddle(current, currentMiddle, baseline, baselineMiddle, oRuns);
    if (!aligned)
    {
      mResult.pairedByPosition.push_back(PathOf(mFrames.size() - 1, true));
      return false;
    }
    internal::AppendRun(oRuns, Step::Same, suffix);
    return true;
  }

  bool AlignMiddle(const Node* iCurrent, int iCurrentSize, const Node* iBaseline, int iBaselineSize, std::vector<Run>& oRuns)
  {
    const long size = static_cast<long>(iCurrentSize) + iBaselineSize;
    const long budget = std::min(mOptions.alignmentBudgetPerList, mBudgetLeft);
    if (budget < size) return false;
    long comparisons = 0;
    const bool aligned = internal::AlignLists(
      iCurrentSize, iBaselineSize, [&](int i, int j) { return SameKey(iCurrent[i], iBaseline[j]); },
      [&](int i, int j) { return SameType(iCurrent[i], iBaseline[j]); }, budget / size, oRuns, comparisons);
    mBudgetLeft -= std::max(comparisons, size);
    return aligned;
  }

  // The node of the child at iPosition on one side of a frame.
  Node NodeAt(const Frame& iFrame, bool iCurrentSide, int iPosition) const
  {
    if (iFrame.cacheFrom > 0 && iPosition >= iFrame.cacheFrom)
      return iCurrentSide ? mCurrentNodes[iFrame.currentCacheBegin + static_cast<std::size_t>(iPosition - iFrame.cacheFrom)]
                          : mBaselineNodes[iFrame.baselineCacheBegin + static_cast<std::size_t>(iPosition - iFrame.cacheFrom)];
    return NodeOf(ItemMembers::ChildAt(*(iCurrentSide ? iFrame.current.item : iFrame.baseline.item), iPosition));
  }

  // Compares a pair of children of the top frame (iSameKey: their keys are known to be equal)
  // and moves past them.
  void HandlePair(Frame& ioFrame, const Node& iCurrent, const Node& iBaseline, bool iSameKey)
  {
    ioFrame.atCurrent = ioFrame.nextCurrent++;
    ioFrame.atBaseline = ioFrame.nextBaseline++;
    const Place place = ChildPlace(ioFrame.children, ioFrame.atCurrent);
    PassLabel(ioFrame.children.currentLabel, iCurrent);
    PassLabel(ioFrame.children.baselineLabel, iBaseline);
    ComparePair(iCurrent, iBaseline, place, iSameKey);
  }

  // Reports the next child of one side that the pairing left without a partner.
  void HandleOneSided(Frame& ioFrame, bool iInCurrent)
  {
    int& next = iInCurrent ? ioFrame.nextCurrent : ioFrame.nextBaseline;
    ioFrame.atCurrent = iInCurrent ? next : 0;
    ioFrame.atBaseline = iInCurrent ? 0 : next;
    const Node item = NodeAt(ioFrame, iInCurrent, next++);
    const Place place = ChildPlace(ioFrame.children, iInCurrent ? ioFrame.atCurrent : ioFrame.atBaseline);
    const KEXString*& label = iInCurrent ? ioFrame.children.currentLabel : ioFrame.children.baselineLabel;
    Note(iInCurrent ? DifferenceKind::OnlyInCurrent : DifferenceKind::OnlyInBaseline, place, PathAllowance(place),
         iInCurrent ? &item : nullptr, iInCurrent ? nullptr : &item, *label);
    PassLabel(label, item);
  }

  // The place of the child at iPosition of a list whose children stand at iChildren.
  Place ChildPlace(const Place& iChildren, int iPosition)
  {
    Place place = iChildren;
    place.ignoreNode = nullptr;
    if (iChildren.ignoreNode)
    {
      const auto found = iChildren.ignoreNode->children.find(iPosition);
      if (found != iChildren.ignoreNode->children.end())
      {
        place.ignoreNode = &found->second;
        if (found->second.ignored)
        {
          place.ignored = true;
          mResult.ignoredPathsMet.insert(found->second.path);
        }
      }
    }
    return place;
  }

  static Allowance PathAllowance(const Place& iPlace) { return iPlace.ignored ? Allowance::IgnoredPath : Allowance::None; }

  static void PassLabel(const KEXString*& ioLabel, const Node& iItem) { ioLabel = LabelAfter(ioLabel, iItem); }

  // Compares one pair and, when it has children to pair, pushes its frame. Equal keys mean
  // equal types and, for the value types, equal values.
  // A program type's pair where the library's check looks is judged by its own IsSameAs: when
  // that passes, nothing at or below the pair is seen by the check; when it fails, the pair's
  // differences are, and a failure that none of them shows is named as the pair's own.
  void ComparePair(const Node& iCurrent, const Node& iBaseline, const Place& iPlace, bool iSameKey)
  {
    Place place = iPlace;
    OwnCheck own{iPlace, mComparedNoted, mResult.differences.size()};
    const bool asksOwnCheck = iPlace.view == LibraryView::Compared && iCurrent.itemClass == ItemClass::Other;
    const bool ownCheckPassed = !asksOwnCheck || OwnVerdict(*iCurrent.item, *iBaseline.item);
    if (asksOwnCheck && ownCheckPassed) place.view = LibraryView::ContentIgnored;
    const bool ownCheckFailed = asksOwnCheck && !ownCheckPassed;
    const Allowance ignored = PathAllowance(place);
    const KEXString& label = *place.currentLabel;
    if (!iSameKey && !SameType(iCurrent, iBaseline))
    {
      Note(DifferenceKind::Type, place, ignored, &iCurrent, &iBaseline, label);
      if (ownCheckFailed) NameFailedOwnCheck(own, iCurrent, iBaseline);
      return;
    }
    if (!iSameKey || ComparesChildren(iCurrent.itemClass)) CompareValues(iCurrent, iBaseline, place, ownCheckFailed);
    // A value type's check ignores its children, their number included; so does a program
    // type's check that passed.
    Place children = place;
    if (iPlace.view == LibraryView::Compared && (!ComparesChildren(iCurrent.itemClass) || (asksOwnCheck && ownCheckPassed)))
      children.view = LibraryView::BelowTypedItem;
    const bool countsDiffer = iCurrent.childCount != iBaseline.childCount;
    if (countsDiffer)
    {
      Place counts = place;
      counts.view = children.view;
      Note(DifferenceKind::ChildCount, counts, ignored, &iCurrent, &iBaseline, label);
      if (children.view == LibraryView::Compared) children.view = LibraryView::BelowMismatch;
    }
    if (iCurrent.childCount == 0 && iBaseline.childCount == 0)
    {
      if (ownCheckFailed) NameFailedOwnCheck(own, iCurrent, iBaseline);
      return;
    }
    children.currentLabel = LabelAfter(children.currentLabel, iCurrent);
    children.baselineLabel = LabelAfter(children.baselineLabel, iBaseline);
    Frame frame;
    frame.current = iCurrent;
    frame.baseline = iBaseline;
    frame.children = children;
    frame.ownCheckFailed = ownCheckFailed;
    frame.ownCheck = own;
    mFrames.push_back(frame);
  }

  // After the subtree of a pair whose own IsSameAs failed: when no difference the check looks
  // at was found in it, the failure is named at the pair, in its place in tree order.
  void NameFailedOwnCheck(const OwnCheck& iOwn, const Node& iCurrent, const Node& iBaseline)
  {
    if (mComparedNoted > iOwn.comparedBefore) return;
    const std::size_t kept = mResult.differences.size();
    Note(DifferenceKind::OwnCheck, iOwn.place, PathAllowance(iOwn.place), &iCurrent, &iBaseline, *iOwn.place.currentLabel);
    if (mResult.differences.size() > kept)
      std::rotate(mResult.differences.begin() + static_cast<long>(iOwn.differencesBefore), mResult.differences.end() - 1,
                  mResult.differences.end());
  }

  // iOwnCheckFailed: the pair is a program type's whose own IsSameAs failed, so a difference
  // of its content is one the check sees.
  void CompareValues(const Node& iCurrent, const Node& iBaseline, const Place& iPlace, bool iOwnCheckFailed)
  {
    const Allowance ignored = PathAllowance(iPlace);
    const KEXString& label = *iPlace.currentLabel;
    switch (iCurrent.itemClass)
    {
    case ItemClass::S:
      if (StringOfS::Of(*iCurrent.item) != StringOfS::Of(*iBaseline.item))
        Note(DifferenceKind::String, iPlace, ignored, &iCurrent, &iBaseline, label);
      return;
    case ItemClass::PickedObject:
      if (StringOfPickedObject::Of(*iCurrent.item) != StringOfPickedObject::Of(*iBaseline.item))
        Note(DifferenceKind::String, iPlace, ignored, &iCurrent, &iBaseline, label);
      return;
    case ItemClass::D:
    {
      const double current = ValueOfD::Of(*iCurrent.item);
      const double baseline = ValueOfD::Of(*iBaseline.item);
      if (SameNumber(current, baseline)) return;
      const Allowance allowance = ignored != Allowance::None                         ? ignored
                                  : WithinTolerance(current, baseline, mOptions.tolerance) ? Allowance::Tolerance
                                                                                         : Allowance::None;
      Note(DifferenceKind::Number, iPlace, allowance, &iCurrent, &iBaseline, label);
      return;
    }
    default:
      if (ItemMembers::ContentOf(*iCurrent.item) == ItemMembers::ContentOf(*iBaseline.item)) return;
      Place place = iPlace;
      if (place.view == LibraryView::Compared && !iOwnCheckFailed) place.view = LibraryView::ContentIgnored;
      Note(DifferenceKind::Content, place, ignored, &iCurrent, &iBaseline, label);
    }
  }

  // Counts a difference and keeps it, with its paths and values, while there is room. One that
  // the options leave is offered to the rules first, which need all of it; a number difference
  // that counts after them is tallied whether kept or not.
  void Note(DifferenceKind iKind, const Place& iPlace, Allowance iAllowance, const Node* iCurrent, const Node* iBaseline,
            const KEXString& iLabel)
  {
    ++mResult.found;
    if (iPlace.view == LibraryView::Compared) ++mComparedNoted;
    if (iKind == DifferenceKind::Number) NoteLargest(ValueOfD::Of(*iCurrent->item), ValueOfD::Of(*iBaseline->item));
    Difference difference;
    const bool asksRules = iAllowance == Allowance::None && mOptions.rules;
    if (asksRules)
    {
      difference = Made(iKind, iPlace, iAllowance, iCurrent, iBaseline, iLabel);
      if (mOptions.rules(difference, difference.rule))
        iAllowance = difference.allowedBy = Allowance::Rule;
      else
        difference.rule.clear();
    }
    if (iAllowance != Allowance::None)
      ++mResult.allowed;
    else
    {
      ++mResult.countByKind[static_cast<int>(iKind)];
      ++mResult.countByView[static_cast<int>(iPlace.view)];
      if (iPlace.view != LibraryView::Compared) ++mResult.notCheckedByLibrary;
      if (iPlace.view == LibraryView::Compared || mOptions.compare == Compare::WholeTree) mResult.verdict = false;
    }
    const auto make = [&] { return asksRules ? difference : Made(iKind, iPlace, iAllowance, iCurrent, iBaseline, iLabel); };
    if (iKind == DifferenceKind::Number && iAllowance == Allowance::None)
      TallyNumber(ValueOfD::Of(*iCurrent->item), ValueOfD::Of(*iBaseline->item), iLabel, make);
    std::size_t& kept = iAllowance == Allowance::None ? mKeptCounting : mKeptAllowed;
    if (mOptions.maxDifferences > 0 && kept >= mOptions.maxDifferences) return;
    ++kept;
    mResult.differences.push_back(asksRules ? std::move(difference) : make());
  }

  // Adds a number difference that counts to its decade and to its label's entry, which keeps
  // the largest (the first in file order among equals); iMake builds the difference, paths
  // and all, only when it is kept there.
  template <typename Make>
  void TallyNumber(double iCurrent, double iBaseline, const KEXString& iLabel, const Make& iMake)
  {
    const double relative = RelativeDifference(iCurrent, iBaseline);
    const double absolute = std::fabs(iCurrent - iBaseline);
    ++mResult.numbers.byDecade[DecadeOf(relative)];
    LabelChange& change = mLabels[StdString(iLabel)];
    if (change.count++ == 0)
    {
      change.largest = iMake();
      change.label = change.largest.label;
      return;
    }
    Difference candidate;
    candidate.relativeDelta = relative;
    candidate.absoluteDelta = absolute;
    if (CompareSize(candidate, change.largest) > 0) change.largest = iMake();
  }

  // The labels' entries, largest first, as many as the options keep.
  void RankLabels()
  {
    std::vector<LabelChange>& ranked = mResult.numbers.largestByLabel;
    ranked.reserve(mLabels.size());
    for (auto& entry : mLabels) ranked.push_back(std::move(entry.second));
    mLabels.clear();
    std::sort(ranked.begin(), ranked.end(),
              [](const LabelChange& iA, const LabelChange& iB) { return LargerChange(iA.largest, iB.largest); });
    if (mOptions.maxLabels > 0 && ranked.size() > mOptions.maxLabels) ranked.resize(mOptions.maxLabels);
  }

  void NoteLargest(double iCurrent, double iBaseline)
  {
    mResult.largestAbsoluteDelta = std::max(mResult.largestAbsoluteDelta, std::fabs(iCurrent - iBaseline));
    mResult.largestRelativeDelta = std::max(mResult.largestRelativeDelta, RelativeDifference(iCurrent, iBaseline));
  }

  Difference Made(DifferenceKind iKind, const Place& iPlace, Allowance iAllowance, const Node* iCurrent,
                  const Node* iBaseline, const KEXString& iLabel) const
  {
    Difference difference;
    difference.kind = iKind;
    difference.view = iPlace.view;
    difference.allowedBy = iAllowance;
    difference.label = StdString(iLabel);
    if (iCurrent) difference.current = SideOf(*iCurrent, true);
    if (iBaseline) difference.baseline = SideOf(*iBaseline, false);
    if (iKind == DifferenceKind::Number)
    {
      difference.currentNumber = ValueOfD::Of(*iCurrent->item);
      difference.baselineNumber = ValueOfD::Of(*iBaseline->item);
      difference.absoluteDelta = std::fabs(difference.currentNumber - difference.baselineNumber);
      difference.relativeDelta = RelativeDifference(difference.currentNumber, difference.baselineNumber);
    }
    if (iKind == DifferenceKind::OnlyInCurrent || iKind == DifferenceKind::OnlyInBaseline)
      difference.itemsBelow = static_cast<long>(CountItems(*(iCurrent ? iCurrent : iBaseline)->item)) - 1;
    return difference;
  }

  DiffSide SideOf(const Node& iNode, bool iCurrentSide) const
  {
    DiffSide side;
    side.present = true;
    side.path = PathOf(mFrames.size(), iCurrentSide);
    side.type = TypeNameOf(*iNode.item);
    side.value = ContentOf(*iNode.item);
    side.childCount = iNode.childCount;
    return side;
  }

  // The path of the item handled by frame iDepth - 1 (the root for 0), on one side, bounded
  // beyond wholePathDepth levels.
  std::string PathOf(std::size_t iDepth, bool iCurrentSide) const
  {
    return KEXStatsTreePathText::PathText(
      iDepth, [&](std::size_t iLevel) { return iCurrentSide ? mFrames[iLevel].atCurrent : mFrames[iLevel].atBaseline; },
      std::max(mOptions.wholePathDepth, KEXStatsTreePathText::kShownDepth));
  }

  const DiffOptions& mOptions;
  const IgnoreNode mIgnore;
  DiffResult mResult;
  std::vector<Frame> mFrames;
  std::vector<Run> mRuns; // the runs of every frame, a frame's above its parent's
  std::vector<Node> mCurrentNodes; // the cached children of every frame, likewise
  std::vector<Node> mBaselineNodes;
  long mBudgetLeft;
  std::size_t mKeptCounting = 0;
  std::size_t mKeptAllowed = 0;
  std::unordered_map<std::string, LabelChange> mLabels; // of the number differences that count, by label
  long mComparedNoted = 0; // differences found where the library's check looks, let through or not
};
} // namespace

DiffResult DiffTrees(KEXStatsTreeDataItem& iCurrent, KEXStatsTreeDataItem& iBaseline, const DiffOptions& iOptions)
{
  return Walk(iOptions).Compare(iCurrent, iBaseline);
}

std::vector<LabelledNumber> LabelledNumbers(KEXStatsTreeDataItem& iRoot)
{
  NumberLister lister;
  KEXStatsTreeWalk::Walk(iRoot, KEXStatsTreeItemAccess::ItemChildren(), lister);
  return lister.Take();
}

bool NormalisePath(const std::string& iPath, std::string& oNormalised)
{
  if (iPath.empty() || iPath[0] != '/') return false;
  std::string normalised;
  for (std::size_t at = 1; at < iPath.size();)
  {
    const std::size_t slash = std::min(iPath.find('/', at), iPath.size());
    const std::string step = iPath.substr(at, slash - at);
    char* end = nullptr;
    const long position = std::strtol(step.c_str(), &end, 10);
    if (step.empty() || !std::isdigit(static_cast<unsigned char>(step[0])) || *end != '\0' || position < 1 ||
        position > 2147483647L)
      return false;
    normalised += "/" + std::to_string(position);
    at = slash + 1;
  }
  oNormalised = normalised.empty() ? "/" : normalised;
  return true;
}

const char* KindName(DifferenceKind iKind)
{
  switch (iKind)
  {
  case DifferenceKind::Type: return "type";
  case DifferenceKind::ChildCount: return "child count";
  case DifferenceKind::String: return "string";
  case DifferenceKind::Number: return "number";
  case DifferenceKind::Content: return "content";
  case DifferenceKind::OnlyInCurrent: return "only in current";
  case DifferenceKind::OnlyInBaseline: return "only in baseline";
  case DifferenceKind::OwnCheck: return "own check";
  }
  return "";
}

} // namespace kexstats
