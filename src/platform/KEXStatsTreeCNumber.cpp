// strtod in the C locale, through one locale object made on first use.
#include "KEXStatsTreeCNumber.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

double KEXStatsTreeCNumber::StrtodInCLocale(const char* iText)
{
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return cLocale != static_cast<locale_t>(nullptr) ? strtod_l(iText, nullptr, cLocale) : std::strtod(iText, nullptr);
}
