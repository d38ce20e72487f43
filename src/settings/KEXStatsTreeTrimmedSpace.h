// The white space that KEXStatsTreeUtils::TrimString removes from type names, for the library's
// own use: the trimming itself and the reader, which drops it from a type name while reading.
#ifndef KEXStatsTreeTrimmedSpace_h
#define KEXStatsTreeTrimmedSpace_h

namespace KEXStatsTreeTrimmedSpace
{
// True for a space, a tab and a line feed; carriage returns and other controls stay.
inline bool IsTrimmedSpace(char iChar) { return iChar == ' ' || iChar == '\t' || iChar == '\n'; }
} // namespace KEXStatsTreeTrimmedSpace

#endif
