// KEXStatsTreeDataTree: the root of a statistics tree, with one content string, and the
// operations that write a whole tree to a stats file and read one back.
#ifndef KEXStatsTreeDataTree_h
#define KEXStatsTreeDataTree_h

#include "KEXStatsTreeDataItem.h"
#include "KEXStatsTreeExport.h"
#include "foundation/KEXString.h"
#include "foundation/KEXUnicodeString.h"

class KEXSTATSTREE_EXPORT KEXStatsTreeDataTree : public KEXStatsTreeDataItem
{
public:
  // A root with no children and an empty content.
  KEXStatsTreeDataTree();
  ~KEXStatsTreeDataTree() override;

  // Reads the stats file at iPath into a new tree that the caller owns and deletes.
  // Returns null, after printing report lines on std::cout, when the file cannot be opened
  // or its contents cannot be read; nothing of such a file reaches the caller.
  static KEXStatsTreeDataTree* ReadFromFile(const KEXUnicodeString& iPath);

  // Writes the tree to the stats file at iPath, creating or emptying it. Returns 1 when the
  // whole file reached the file system; otherwise prints a report line and returns 0,
  // leaving what was written in the file.
  unsigned char WriteToFile(const KEXUnicodeString& iPath);

protected:
  // "__RootOfDataTree__"; no factory answers to it.
  const KEXString TypeName() const override;
  // Takes any text; returns 1.
  unsigned char ReadItsOwnContent(const KEXString& iContent) override;
  const KEXString Content() override;

  KEXString _TreeContent;
};

#endif
