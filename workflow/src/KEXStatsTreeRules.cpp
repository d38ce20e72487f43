// The rules file: its TOML read with toml++, each key checked, and the rules matched against
// the engine's differences.
#include "KEXStatsTreeRules.h"

#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"
#include "KEXStatsTreeRunRecord.h"
#include "KEXStatsTreeTextEscape.h"

#include <toml++/toml.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace kexstats
{
namespace workflow
{
// Turns the TOML text of a baseline directory's rules file into Rule values and answers, for one
// difference at a time, whether a rule lets it through. ReadRules loads the text and passes it to
// ParseRules, where RulesReader stops at the first mistake by throwing, and ParseRules turns the
// throw into an Outcome that names the place. RulesForFile then keeps the rules whose file pattern
// fits and returns a callback that tries them in file order. Patterns are checked when they are
// read, so matching does not check them again.
const char* const kRulesFileName = "kexstats.toml";

namespace
{
// A mistake in the rules file, at a place of it.
struct RulesMistake
{
  toml::source_position at;
  std::string what;
};

// The place of a key, or of its value when the key has none.
toml::source_position PlaceOf(const toml::key& iKey, const toml::node& iValue)
{
  // toml++ counts lines from 1, so a line of 0 means that the key carries no place.
  return iKey.source().begin.line > 0 ? iKey.source().begin : iValue.source().begin;
}

// Reads the [[rule]] tables of one file.
class RulesReader
{
public:
  RulesReader(const std::string& iFileName, std::vector<Rule>& oRules) : mFileName(iFileName), mRules(oRules) {}

  void ReadDocument(const toml::table& iDocument)
  {
    for (auto&& [key, value] : iDocument)
    {
      if (key.str() != "rule")
        throw RulesMistake{PlaceOf(key, value), "unknown key '" + std::string(key.str()) +
                                                  "': a rules file holds [[rule]] tables only"};
      const toml::array* rules = value.as_array();
      // is_array_of_tables() is false for an empty array, so that case is let in on its own: rule
      // = [] reads as no rules. A single [rule] table is no array and is refused.
      if (!rules || (!rules->empty() && !rules->is_array_of_tables()))
        throw RulesMistake{PlaceOf(key, value), "write each rule as a [[rule]] table"};
      for (const toml::node& rule : *rules) ReadRule(*rule.as_table());
    }
  }

private:
  void ReadRule(const toml::table& iTable)
  {
    Rule rule;
    const toml::source_position at = iTable.source().begin;
    rule.where = mFileName + ":" + std::to_string(at.line);
    for (auto&& [key, value] : iTable) ReadEntry(std::string(key.str()), PlaceOf(key, value), value, rule);
    // The keys are looked up as well as the tolerance, so abs = 0 counts as an action whatever
    // Any() says of a zero.
    const bool numbers = rule.tolerance.Any() || HasNumberKey(iTable);
    if (!rule.ignore && !numbers && !rule.libraryCompare)
      throw RulesMistake{at, "a rule needs an action: ignore = true, abs, rel, ulps or compare = \"library\""};
    if (rule.ignore && (numbers || rule.libraryCompare))
      throw RulesMistake{at, "a rule with ignore = true lets everything it selects through, so it takes no other action"};
    mRules.push_back(std::move(rule));
  }

  static bool HasNumberKey(const toml::table& iTable)
  {
    return iTable.contains("abs") || iTable.contains("rel") || iTable.contains("ulps");
  }

  static void ReadEntry(const std::string& iKey, const toml::source_position& iAt, const toml::node& iValue, Rule& ioRule)
  {
    if (iKey == "label" || iKey == "type")
      (iKey == "label" ? ioRule.label : ioRule.type) = Pattern(iKey, iAt, iValue);
    else if (iKey == "file")
    {
      ioRule.file = Pattern(iKey, iAt, iValue);
      if (ioRule.file->find('/') != std::string::npos)
        throw RulesMistake{iAt, "file matches a file name of the baseline directory, which has no '/'"};
    }
    else if (iKey == "path")
    {
      std::string normalised;
      // The normalised form is what AtOrBelow compares as text, so the path as written is not
      // kept.
      if (!NormalisePath(Text(iKey, iAt, iValue), normalised))
        throw RulesMistake{iAt, "path needs a position path such as \"/3\" or \"/2/1\" (positions from 1)"};
      ioRule.path = normalised;
    }
    else if (iKey == "ignore")
    {
      const toml::value<bool>* flag = iValue.as_boolean();
      if (!flag) throw RulesMistake{iAt, "ignore needs true or false"};
      ioRule.ignore = flag->get();
    }
    else if (iKey == "abs" || iKey == "rel")
      (iKey == "abs" ? ioRule.tolerance.absolute : ioRule.tolerance.relative) = Tolerance(iKey, iAt, iValue);
    else if (iKey == "ulps")
    {
      const toml::value<std::int64_t>* count = iValue.as_integer();
      // The sign is tested before the cast, which would turn -1 into the largest 64-bit count. A
      // float such as 4.0 is no integer node and is refused too.
      if (!count || count->get() < 0) throw RulesMistake{iAt, "ulps needs a whole number of at least 0, such as 4"};
      ioRule.tolerance.ulps = static_cast<std::uint64_t>(count->get());
    }
    else if (iKey == "compare")
    {
      if (Text(iKey, iAt, iValue) != "library")
        throw RulesMistake{iAt, "compare can only be \"library\": compare as the library's check does (the whole "
                                "tree is compared otherwise)"};
      ioRule.libraryCompare = true;
    }
    else
      throw RulesMistake{iAt, "unknown key '" + iKey + "' in a rule: selectors are label, file, type and path; "
                                                       "actions ignore, abs, rel, ulps and compare"};
  }

  static std::string Text(const std::string& iKey, const toml::source_position& iAt, const toml::node& iValue)
  {
    const toml::value<std::string>* text = iValue.as_string();
    if (!text) throw RulesMistake{iAt, iKey + " needs a text in double quotes"};
    return text->get();
  }

  static std::string Pattern(const std::string& iKey, const toml::source_position& iAt, const toml::node& iValue)
  {
    const std::string pattern = Text(iKey, iAt, iValue);
    const std::string wrong = CheckGlob(pattern);
    if (!wrong.empty())
      throw RulesMistake{iAt, iKey + " \"" + KEXStatsTreeTextEscape::EscapeForDisplay(pattern) + "\" is not a pattern: " + wrong};
    return pattern;
  }

  static double Tolerance(const std::string& iKey, const toml::source_position& iAt, const toml::node& iValue)
  {
    // The -1 stays when the value is neither a float nor an integer, so the one test below refuses
    // wrong types, negative numbers and TOML's inf and nan alike.
    double value = -1;
    if (const toml::value<double>* real = iValue.as_floating_point())
      value = real->get();
    else if (const toml::value<std::int64_t>* whole = iValue.as_integer())
      value = static_cast<double>(whole->get());
    if (!std::isfinite(value) || value < 0)
      throw RulesMistake{iAt, iKey + " needs a finite number of at least 0, such as 1e-9"};
    return value;
  }

  const std::string& mFileName;
  std::vector<Rule>& mRules;
};

Outcome Mistake(const std::string& iPath, const toml::source_position& iAt, const std::string& iWhat)
{
  return Outcome::Failure(OutcomeKind::BadRules, iPath,
                          iPath + ":" + std::to_string(iAt.line) + ":" + std::to_string(iAt.column) + ": " + iWhat);
}

// True for iTop itself and for what lies under it. With iTop "/2", the paths "/2" and "/2/1" match
// but "/21" does not, as the byte after the prefix must be '/'. The root needs its own case, since
// in "/3" the byte after "/" is '3'.
bool AtOrBelow(const std::string& iPath, const std::string& iTop)
{
  if (iTop == "/") return true;
  return iPath.compare(0, iTop.size(), iTop) == 0 && (iPath.size() == iTop.size() || iPath[iTop.size()] == '/');
}

bool TypeMatches(const std::string& iPattern, const DiffSide& iSide)
{
  return iSide.present && GlobMatches(iPattern, KEXStatsTreeTextEscape::RootOrTypeName(iSide.type));
}
} // namespace

Outcome ParseRules(const std::string& iPath, const std::string& iText, Rules& oRules)
{
  // Filled aside and moved out only at the end, so a mistake leaves oRules as the caller had it.
  Rules rules;
  rules.path = iPath;
  rules.digest = ContentDigest(iText);
  const std::string fileName = std::filesystem::path(iPath).filename().string();
  try
  {
    const toml::table document = toml::parse(iText, iPath);
    RulesReader(fileName, rules.rules).ReadDocument(document);
  }
  catch (const toml::parse_error& iError)
  {
    return Mistake(iPath, iError.source().begin, std::string(iError.description()));
  }
  catch (const RulesMistake& iMistake)
  {
    return Mistake(iPath, iMistake.at, iMistake.what);
  }
  oRules = std::move(rules);
  return Outcome();
}

Outcome ReadRules(const std::string& iBaselineDirectory, Rules& oRules)
{
  // Cleared first, so a missing file, which is no failure, means an empty set of rules.
  oRules = Rules();
  const std::string path = JoinPath(iBaselineDirectory, kRulesFileName);
  std::string text;
  const Outcome read = ReadRegularFile(path, text);
  if (read.kind == OutcomeKind::Missing) return Outcome();
  if (!read.Ok()) return read;
  return ParseRules(path, text, oRules);
}

std::string CheckGlob(const std::string& iPattern)
{
  for (std::size_t at = 0; at < iPattern.size(); ++at)
  {
    if (iPattern[at] != '\\') continue;
    if (at + 1 == iPattern.size()) return "it ends in a lone '\\'";
    // Stepping over the escaped byte keeps it from being read as the start of another escape: in
    // a\\* the two backslashes are one pair and the star stays a wildcard.
    const char next = iPattern[++at];
    if (next != '*' && next != '?' && next != '\\') return "a '\\' stands only before '*', '?' or '\\'";
  }
  return std::string();
}

// The whole of iText must match. For "a*c" and "abcc", the star is first taken as empty and 'c'
// fails on 'b'; the retry one byte on matches the first 'c' but leaves text over, so the star
// takes that byte too and the last 'c' ends both.
bool GlobMatches(const std::string& iPattern, const std::string& iText)
{
  // The classic walk with one backtrack point: after a '*', a mismatch moves the text on by
  // one from where that star started matching.
  std::size_t pattern = 0, text = 0;
  std::size_t starPattern = std::string::npos, starText = 0;
  while (text < iText.size())
  {
    if (pattern < iPattern.size() && iPattern[pattern] == '*')
    {
      starPattern = ++pattern;
      starText = text;
      continue;
    }
    if (pattern < iPattern.size())
    {
      const bool escaped = iPattern[pattern] == '\\' && pattern + 1 < iPattern.size();
      const char wanted = escaped ? iPattern[pattern + 1] : iPattern[pattern];
      if ((!escaped && wanted == '?') || wanted == iText[text])
      {
        pattern += escaped ? 2 : 1;
        ++text;
        continue;
      }
    }
    if (starPattern == std::string::npos) return false;
    pattern = starPattern;
    text = ++starText;
  }
  while (pattern < iPattern.size() && iPattern[pattern] == '*') ++pattern;
  return pattern == iPattern.size();
}

// Every selector the rule has must fit, and a rule without any fits every difference it is asked
// about. After that, one fitting action is enough.
bool LetsThrough(const Rule& iRule, const Difference& iDifference, bool iCompareActions)
{
  if (iRule.label && !GlobMatches(*iRule.label, iDifference.label)) return false;
  // Either side may match, so a rule reaches an item whose type changed by its old or its new
  // type.
  if (iRule.type && !TypeMatches(*iRule.type, iDifference.current) && !TypeMatches(*iRule.type, iDifference.baseline))
    return false;
  // An item that is gone from the current tree is placed by its baseline path.
  if (iRule.path && !AtOrBelow((iDifference.current.present ? iDifference.current : iDifference.baseline).path, *iRule.path))
    return false;
  if (iRule.ignore) return true;
  if (iDifference.kind == DifferenceKind::Number && iRule.tolerance.Any() &&
      WithinTolerance(iDifference.currentNumber, iDifference.baselineNumber, iRule.tolerance))
    return true;
  return iCompareActions && iRule.libraryCompare &&
         (iDifference.view == LibraryView::BelowTypedItem || iDifference.view == LibraryView::ContentIgnored);
}

DifferenceRule RulesForFile(const Rules& iRules, const std::string& iFileName, bool iCompareActions)
{
  // The callback owns its copies of the rules through the shared pointer, so it may outlive
  // iRules, and copies of the callback share one list.
  auto applying = std::make_shared<std::vector<Rule>>();
  for (const Rule& rule : iRules.rules)
    if (!rule.file || GlobMatches(*rule.file, iFileName)) applying->push_back(rule);
  if (applying->empty()) return DifferenceRule();
  return [applying, iCompareActions](const Difference& iDifference, std::string& oRule) {
    for (const Rule& rule : *applying)
      if (LetsThrough(rule, iDifference, iCompareActions))
      {
        // The first rule that fits is the one named; oRule is left alone when none does.
        oRule = rule.where;
        return true;
      }
    return false;
  };
}
} // namespace workflow
} // namespace kexstats
