// A module, loaded at run time, that brings the library with it and uses it on two threads:
// items made and deleted (a chain deep enough for the deletion's hand-over), and a tree
// compared with its copy.
#include "KEXStatsTreeUtilities.h"

#include <memory>
#include <thread>

namespace
{
bool BuildCompareAndDelete()
{
  std::unique_ptr<KEXStatsTreeDataTree> current(new KEXStatsTreeDataTree);
  std::unique_ptr<KEXStatsTreeDataTree> baseline(new KEXStatsTreeDataTree);
  for (KEXStatsTreeDataTree* root : {current.get(), baseline.get()})
  {
    KEXStatsTreeDataItem* item = root;
    for (int level = 0; level < 100; ++level)
    {
      KEXStatsTreeDataItem* child = KEXStatsTreeDataItem_s::New("level");
      item->AddChild(child);
      item->AddChild(KEXStatsTreeDataItem_d::New(level + 0.5));
      item = child;
    }
    root->AddChild(KEXStatsTreeDataItem_PickedObject::New("Face.1"));
  }
  return current->IsSameAs(*baseline) == 1;
}
} // namespace

// 1 when the library worked on this thread and on another.
extern "C" __attribute__((visibility("default"))) int KexstatsUseLibrary()
{
  bool onOther = false;
  std::thread other([&onOther] { onOther = BuildCompareAndDelete(); });
  const bool onThis = BuildCompareAndDelete();
  other.join();
  return onThis && onOther ? 1 : 0;
}
