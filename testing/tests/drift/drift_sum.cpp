// A sum whose last bits depend on how the compiler may order and fuse its operations: built
// once as written and once with reassociation, it gives two neighbouring doubles.
#include "drift_sum.h"

double DriftSum(int iTerms)
{
  double sum = 0;
  for (int term = 1; term <= iTerms; ++term) sum += 1.0 / (term * 0.37 + 0.1) * (term % 7 - 3);
  return sum;
}
