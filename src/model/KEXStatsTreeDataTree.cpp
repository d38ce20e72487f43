// The tree root: its type name and its content string.
#include "KEXStatsTreeDataTree.h"

KEXStatsTreeDataTree::KEXStatsTreeDataTree() = default;

KEXStatsTreeDataTree::~KEXStatsTreeDataTree() = default;

const KEXString KEXStatsTreeDataTree::TypeName() const { return KEXString("__RootOfDataTree__"); }

unsigned char KEXStatsTreeDataTree::ReadItsOwnContent(const KEXString& iContent)
{
  _TreeContent = iContent;
  return 1;
}

const KEXString KEXStatsTreeDataTree::Content() { return _TreeContent; }
