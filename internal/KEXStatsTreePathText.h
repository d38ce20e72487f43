// KEXStatsTreePathText: the one text of an item's position path ("/" for the root, "/6/2" for
// the second child of its sixth child), whole or bounded. A bounded path keeps its first and
// last kPathEnds positions around the number of those left out, so that printing or keeping
// it costs the same at any depth. Header only and never installed.
#ifndef KEXStatsTreePathText_h
#define KEXStatsTreePathText_h

#include <cstddef>
#include <string>

namespace KEXStatsTreePathText
{
// Paths up to this deep are whole where they are bounded, as kexstats show prints them.
constexpr std::size_t kShownDepth = 16;
constexpr std::size_t kPathEnds = kShownDepth / 2;

// The path of an item iDepth levels below the root whose position at level k (0 to iDepth - 1)
// is iPositionAt(k): whole when iDepth is at most iWholeDepth (at least 2 * kPathEnds), else
// its first and last kPathEnds positions around "...N more...":
// "/1/1/1/1/1/1/1/1/...4 more.../1/1/1/1/1/1/1/2".
template <class PositionAt>
std::string PathText(std::size_t iDepth, PositionAt iPositionAt, std::size_t iWholeDepth = kShownDepth)
{
  if (iDepth == 0) return "/";
  std::string path;
  const auto append = [&](std::size_t iBegin, std::size_t iEnd) {
    for (std::size_t level = iBegin; level < iEnd; ++level) path += '/' + std::to_string(iPositionAt(level));
  };
  if (iDepth <= iWholeDepth)
  {
    append(0, iDepth);
    return path;
  }
  append(0, kPathEnds);
  path += "/..." + std::to_string(iDepth - 2 * kPathEnds) + " more...";
  append(iDepth - kPathEnds, iDepth);
  return path;
}
} // namespace KEXStatsTreePathText

#endif
