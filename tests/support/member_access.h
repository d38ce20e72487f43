// The tests' names for the one access to protected members (KEXStatsTreeMemberAccess.h).
#ifndef KEXSTATS_TEST_SUPPORT_MEMBER_ACCESS_H
#define KEXSTATS_TEST_SUPPORT_MEMBER_ACCESS_H

#include "KEXStatsTreeMemberAccess.h"

using KEXStatsTreeMemberAccess::FactoryAccess;
using KEXStatsTreeMemberAccess::ItemAccess;
using KEXStatsTreeMemberAccess::NumberAccess;
using KEXStatsTreeMemberAccess::ReaderAccess;
using KEXStatsTreeMemberAccess::WriterAccess;

#endif
