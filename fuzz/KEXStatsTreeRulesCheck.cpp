// The rules parser's property: every mistake has a place, and parsed rules write back into a
// rules file that parses to the same rules.
#include "KEXStatsTreeRulesCheck.h"

#include "KEXStatsTreeRules.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace
{
namespace workflow = kexstats::workflow;

const std::string kPath = "fuzz/kexstats.toml";

// The rules as a TOML document written by toml++ itself, one [[rule]] table each. Texts are
// written as escaped basic strings: a multi-line string would lose a leading line feed, which
// TOML trims after the opening quotes.
std::string Written(const workflow::Rules& iRules)
{
  if (iRules.rules.empty()) return std::string();
  toml::array rules;
  for (const workflow::Rule& rule : iRules.rules)
  {
    toml::table table;
    if (rule.label) table.insert("label", *rule.label);
    if (rule.file) table.insert("file", *rule.file);
    if (rule.type) table.insert("type", *rule.type);
    if (rule.path) table.insert("path", *rule.path);
    if (rule.ignore) table.insert("ignore", true);
    if (rule.tolerance.absolute > 0) table.insert("abs", rule.tolerance.absolute);
    if (rule.tolerance.relative > 0) table.insert("rel", rule.tolerance.relative);
    if (rule.tolerance.ulps > 0) table.insert("ulps", static_cast<std::int64_t>(rule.tolerance.ulps));
    if (rule.libraryCompare) table.insert("compare", "library");
    // A rule whose only action is a tolerance of 0 keeps that action.
    if (table.size() == static_cast<std::size_t>(rule.label.has_value() + rule.file.has_value() + rule.type.has_value() +
                                                 rule.path.has_value()))
      table.insert("abs", 0.0);
    rules.push_back(std::move(table));
  }
  toml::table document;
  document.insert("rule", std::move(rules));
  std::ostringstream text;
  text << toml::toml_formatter{document, toml::format_flags::none} << '\n';
  return text.str();
}

bool SameRule(const workflow::Rule& iFirst, const workflow::Rule& iSecond)
{
  return iFirst.label == iSecond.label && iFirst.file == iSecond.file && iFirst.type == iSecond.type &&
         iFirst.path == iSecond.path && iFirst.ignore == iSecond.ignore &&
         iFirst.tolerance.absolute == iSecond.tolerance.absolute && iFirst.tolerance.relative == iSecond.tolerance.relative &&
         iFirst.tolerance.ulps == iSecond.tolerance.ulps && iFirst.libraryCompare == iSecond.libraryCompare;
}

// "" when iCause starts with "PATH:LINE:COLUMN: " and LINE is at most one past the last line.
std::string CheckPlace(const std::string& iCause, const std::string& iText)
{
  if (iCause.compare(0, kPath.size() + 1, kPath + ":") != 0) return "the mistake does not name the file: " + iCause;
  char* end = nullptr;
  const long line = std::strtol(iCause.c_str() + kPath.size() + 1, &end, 10);
  if (*end != ':') return "the mistake names no line: " + iCause;
  const long column = std::strtol(end + 1, &end, 10);
  if (end[0] != ':' || end[1] != ' ') return "the mistake names no column: " + iCause;
  const long lines = static_cast<long>(std::count(iText.begin(), iText.end(), '\n')) + 1;
  if (line < 1 || line > lines + 1 || column < 1) return "the mistake's place is outside the text: " + iCause;
  return std::string();
}
} // namespace

std::string KEXStatsTreeCheckRulesText(const std::string& iText)
{
  workflow::Rules rules;
  rules.rules.resize(1);
  const workflow::Outcome parsed = workflow::ParseRules(kPath, iText, rules);
  if (!parsed.Ok())
  {
    if (parsed.kind != workflow::OutcomeKind::BadRules) return "a mistake of another kind than BadRules: " + parsed.cause;
    if (rules.rules.size() != 1) return "a mistake changed the rules given";
    return CheckPlace(parsed.cause, iText);
  }
  for (const workflow::Rule& rule : rules.rules)
  {
    if (rule.where.compare(0, 14, "kexstats.toml:") != 0) return "a rule without its place: " + rule.where;
    if (rule.ignore && (rule.tolerance.Any() || rule.libraryCompare)) return "ignore beside another action at " + rule.where;
  }
  const std::string again = Written(rules);
  workflow::Rules reread;
  const workflow::Outcome reparsed = workflow::ParseRules(kPath, again, reread);
  if (!reparsed.Ok()) return "the rules written again do not parse: " + reparsed.cause + "\n" + again;
  if (reread.rules.size() != rules.rules.size()) return "the rules written again are another number of rules";
  for (std::size_t index = 0; index < rules.rules.size(); ++index)
    if (!SameRule(rules.rules[index], reread.rules[index]))
      return "the rule at " + rules.rules[index].where + " came back changed";
  return std::string();
}
