// A user's test program in miniature: builds a tree, writes it to the stats file named on the
// command line, reads it back and checks it against itself. Exits 0 when all of that works.
#include "KEXStatsTreeUtilities.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::cerr << "usage: consumer STATS_FILE\n";
    return 2;
  }
  KEXStatsTreeDataTree tree;
  KEXStatsTreeDataItem_s* part = KEXStatsTreeDataItem_s::New("part | rev A");
  part->AddChild(KEXStatsTreeDataItem_d::New(0.1));
  tree.AddChild(part);
  tree.AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.1"));
  if (!tree.WriteToFile(argv[1])) return 1;
  std::unique_ptr<KEXStatsTreeDataTree> readBack(KEXStatsTreeDataTree::ReadFromFile(argv[1]));
  if (!readBack || !tree.IsSameAs(*readBack)) return 1;
  std::cout << "consumer: round trip matches\n";
  return HALVORN_INTERNAL_KEXStatsTreeUtilities() == 1 ? 0 : 1;
}
