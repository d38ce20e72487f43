// The C library's number reading in the C locale, for the library's own use: the one place
// where the library reaches the C library's locale.
#ifndef KEXStatsTreeCNumber_h
#define KEXStatsTreeCNumber_h

namespace KEXStatsTreeCNumber
{
// What strtod gives for the text in the C locale, whatever the process's locale is. Should no
// C locale object be had (no memory for one), the process's own locale is used instead.
double StrtodInCLocale(const char* iText);
} // namespace KEXStatsTreeCNumber

#endif
