// The library's static objects, defined in this one file so that they are constructed at
// load in this order: the three item factories (each links itself at the head of the
// registry, which then reads "s", "d", "PickedObject"), then the four settings, which only
// store their variable names. The settings are destroyed at unload in the reverse order;
// the factories are never destroyed or unlinked.
#include "KEXStatsTreeUtilities.h"

// Constant-initialised, so it is null before any factory is constructed.
KEXStatsTreeDataItemFactory* KEXStatsTreeDataItemFactory::_FactoryListHead = nullptr;

KEXStatsTreeDataItem_PickedObject_Factory KEXStatsTreeDataItem_PickedObject::_Factory;
KEXStatsTreeDataItem_d_Factory KEXStatsTreeDataItem_d::_Factory;
KEXStatsTreeDataItem_s_Factory KEXStatsTreeDataItem_s::_Factory;

KEXStatsTreeEnvVarBoolean KEXStatsTreeEnvOptions::_ExitOnFirstError("KEXStatsTree_ExitOnFirstError");
KEXStatsTreeEnvVarString KEXStatsTreeEnvOptions::_ZULPQSInputPath("ZUL_PQS_IN");
KEXStatsTreeEnvVarString KEXStatsTreeEnvOptions::_InputPath("KEXStatsTree_InputPath");
KEXStatsTreeEnvVarString KEXStatsTreeEnvOptions::_OutputPath("ZUL_PQS_OUT");

extern "C" int HALVORN_INTERNAL_KEXStatsTreeUtilities(void) { return 1; }
