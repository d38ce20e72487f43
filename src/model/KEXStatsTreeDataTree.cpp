// The tree root: its type name and its content string.
#include "KEXStatsTreeDataTree.h"

KEXStatsTreeDataTree::KEXStatsTreeDataTree() = default;

KEXStatsTreeDataTree::~KEXStatsTreeDataTree() = default;

const KEXString KEXStatsTreeDataTree::TypeName() const
{
  // Built once, as the typed items' names are; never destroyed, so that it outlives any
  // caller's statics.
  static const KEXString& typeName = *new KEXString("__RootOfDataTree__");
  return typeName;
}

unsigned char KEXStatsTreeDataTree::ReadItsOwnContent(const KEXString& iContent)
{
  _TreeContent = iContent;
  return 1;
}

const KEXString KEXStatsTreeDataTree::Content() { return _TreeContent; }
