// Counts the environment lookups of the test program by variable name. Linking
// getenv_counter.cpp into a test program puts its getenv in place of the C library's for the
// whole process, the library under test included, so a test can see when and how often a
// variable is looked up.
#ifndef KEXSTATS_TESTS_GETENV_COUNTER_H
#define KEXSTATS_TESTS_GETENV_COUNTER_H

// How many times getenv has been called with iName so far in this process (inherited
// across fork). Counts only names of fewer than 64 bytes, and at most 64 distinct names;
// for any other name the result is -1.
int GetenvCallCount(const char* iName);

// Makes the next lookups of iName wait, inside getenv, until ReleaseGetenvGate; a null name
// closes no gate. GetenvGateEntered tells whether a lookup is waiting at the gate now.
void CloseGetenvGate(const char* iName);
bool GetenvGateEntered();
void ReleaseGetenvGate();

#endif
