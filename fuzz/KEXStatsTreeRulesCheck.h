// The property that every byte string holds against the rules file's parser, shared by its
// fuzz target and the replay of that target's corpus in every build.
#ifndef KEXSTATS_FUZZ_RULES_CHECK_H
#define KEXSTATS_FUZZ_RULES_CHECK_H

#include <string>

// Parses iText as a rules file. Text that is no rules file must give a BadRules outcome whose
// cause names the file, a line within the text (or just past its end) and a column, and leave
// the rules given as they were. Rules that parse must have a place each, a sound action, and
// come back the same, in the same order, from the rules file written again from them. Returns
// "" when all holds, else what failed.
std::string KEXStatsTreeCheckRulesText(const std::string& iText);

#endif
