// The computation of the variant fixture, compiled with different floating-point options.
#ifndef KEXSTATS_TESTING_DRIFT_SUM_H
#define KEXSTATS_TESTING_DRIFT_SUM_H

// The sum of iTerms terms of alternating sign and falling size.
double DriftSum(int iTerms);

#endif
