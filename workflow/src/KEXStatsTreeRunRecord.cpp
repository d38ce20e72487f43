// The run's records as JSON (nlohmann-json), written atomically and read back.
#include "KEXStatsTreeRunRecord.h"

#include "KEXStatsTreeDirectories.h"
#include "KEXStatsTreeFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kexstats
{
namespace workflow
{
// Keeps a run's records as small JSON files under the output directory, and a note of the run in
// the build directory, and reads them back. Text stamps each record with its format and kind, and
// ParseObject refuses a file whose stamp differs before its fields are read. Writing goes through
// WriteAtomically, reading through ParseRecord, which hands a record over only when it read whole.
// A process record holds only the name of its suite; the tests are in a suite file, which is
// written first, and ReadRunRecords brings the two together.
const char* const kRunFolder = ".kexstats";

namespace
{
using nlohmann::json;

const char* const kChecksFolder = "checks";
const char* const kProcessesFolder = "processes";
const char* const kSuitesFolder = "suites";
const char* const kRecordEnd = ".json";
// The version of the records' form; a reader refuses others.
const int kFormat = 2;

std::string FolderOf(const std::string& iOutputDirectory, const char* iFolder)
{
  return JoinPath(JoinPath(iOutputDirectory, kRunFolder), iFolder);
}

// Makes iPath's folders that do not exist; false when one cannot be made.
bool MakeFolders(const std::string& iPath)
{
  // The folder is there at every check but the first: one call, and the parents only when not.
  if (iPath.empty() || iPath == "/" || ::mkdir(iPath.c_str(), 0777) == 0 || errno == EEXIST) return true;
  // Only a missing parent is worth going on for: with out/.kexstats/checks and none of the three
  // there, the calls go down to out and make the folders on the way back.
  if (errno != ENOENT) return false;
  const std::size_t slash = iPath.rfind('/');
  if (slash == std::string::npos || !MakeFolders(iPath.substr(0, slash))) return false;
  return ::mkdir(iPath.c_str(), 0777) == 0 || errno == EEXIST;
}

// Writes iBytes to a temporary file beside iPath and renames it over iPath, so that a reader
// sees the old record or the new one whole. No flush to disk: a record is remade by the next run.
Outcome WriteAtomically(const std::string& iPath, const std::string& iBytes)
{
  const std::string folder = iPath.substr(0, iPath.rfind('/'));
  if (!MakeFolders(folder))
    return Outcome::Failure(OutcomeKind::CannotWrite, iPath, "cannot make " + folder + ": " + std::strerror(errno));
  // The temporary file is in the same folder because rename replaces a file in one step only
  // within a file system. mkstemp needs the six X at the end.
  std::string temporary = JoinPath(folder, std::string(kTemporaryPrefix) + "XXXXXX");
  const int descriptor = ::mkstemp(&temporary[0]);
  if (descriptor < 0)
    return Outcome::Failure(OutcomeKind::CannotWrite, iPath, "cannot write in " + folder + ": " + std::strerror(errno));
  // mkstemp makes the file readable by its owner only; the mode is widened before the file appears
  // under its real name.
  const bool written = WriteAll(descriptor, iBytes) && ::fchmod(descriptor, 0644) == 0;
  // close() may change errno, so the reason of a failed write is kept first.
  const int error = errno;
  const bool closed = ::close(descriptor) == 0;
  // The order matters: rename runs only after the write and the close both succeeded, so a partly
  // written file does not replace a good record.
  if (!written || !closed || ::rename(temporary.c_str(), iPath.c_str()) != 0)
  {
    const int why = written && closed ? errno : error;
    ::unlink(temporary.c_str());
    return Outcome::Failure(OutcomeKind::CannotWrite, iPath, "cannot write " + iPath + ": " + std::strerror(why));
  }
  return Outcome();
}

// A number as JSON; one that is not finite (a relative difference from 0 is infinite) as the
// text strtod reads back, since JSON has no such numbers.
json Number(double iValue)
{
  if (std::isfinite(iValue)) return iValue;
  return std::isnan(iValue) ? "nan" : (iValue > 0 ? "inf" : "-inf");
}

double NumberOf(const json& iValue)
{
  // strtod knows "inf", "-inf" and "nan", the texts Number writes. A value that is neither text
  // nor number makes get throw, which ReadFields turns into an outcome.
  return iValue.is_string() ? std::strtod(iValue.get<std::string>().c_str(), nullptr) : iValue.get<double>();
}

// Parses iText into a JSON object of the records' form, or says why not.
Outcome ParseObject(const std::string& iPath, const std::string& iText, const char* iKind, json& oObject)
{
  oObject = json::parse(iText, nullptr, false);
  if (oObject.is_discarded() || !oObject.is_object())
    return Outcome::Failure(OutcomeKind::NotStatsFile, iPath, "is not a " + std::string(iKind) + " (not a JSON object)");
  const auto format = oObject.find("format");
  const auto kind = oObject.find("kind");
  if (format == oObject.end() || *format != kFormat || kind == oObject.end() || *kind != iKind)
    return Outcome::Failure(OutcomeKind::NotStatsFile, iPath,
                            "is not a " + std::string(iKind) + " of this version (format " + std::to_string(kFormat) + ")");
  return Outcome();
}

// Runs iRead on the object, turning a field of the wrong kind into an outcome.
template <typename Read>
Outcome ReadFields(const std::string& iPath, const char* iKind, Read iRead)
{
  // at() throws on a missing key and get_to on a wrong type, and json::exception is the base of
  // both.
  try
  {
    iRead();
    return Outcome();
  }
  catch (const json::exception& iError)
  {
    return Outcome::Failure(OutcomeKind::NotStatsFile, iPath, "is not a " + std::string(iKind) + ": " + iError.what());
  }
}

// Parses iText as a record of iKind into oRecord, its fields read by iFields(object, record);
// oRecord is left as it was when the text is not such a record.
template <typename Record, typename Fields>
Outcome ParseRecord(const std::string& iPath, const std::string& iText, const char* iKind, Record& oRecord, Fields iFields)
{
  json object;
  Outcome parsed = ParseObject(iPath, iText, iKind, object);
  if (!parsed.Ok()) return parsed;
  Record record;
  parsed = ReadFields(iPath, iKind, [&] { iFields(object, record); });
  if (parsed.Ok()) oRecord = std::move(record);
  return parsed;
}

// The part that a suite file and an entry of the run's start share; ReadProgramFields is its
// counterpart, so the keys of the two must agree.
json ProgramFields(const ProgramRecord& iRecord)
{
  return json{{"program", iRecord.program}, {"tests", iRecord.tests}};
}

void ReadProgramFields(const json& iObject, ProgramRecord& oRecord)
{
  iObject.at("program").get_to(oRecord.program);
  iObject.at("tests").get_to(oRecord.tests);
}

// iObject is taken by value, as the stamp is added to it. The json type keeps its keys sorted, so
// equal records give equal text.
std::string Text(json iObject, const char* iKind)
{
  iObject["format"] = kFormat;
  iObject["kind"] = iKind;
  return iObject.dump(1) + "\n";
}

const char* const kCheckKind = "kexstats check record";
const char* const kProgramKind = "kexstats process record";
const char* const kStartKind = "kexstats run start";
const char* const kSuiteKind = "kexstats suite";
} // namespace

// 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64. The
// bytes are taken as unsigned char, since a signed one from 0x80 up would set the high bits as
// well. It tells contents apart but is no cryptographic hash.
std::uint64_t ContentHash(const std::string& iBytes)
{
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char byte : iBytes) hash = (hash ^ byte) * 1099511628211ULL;
  return hash;
}

std::string ContentDigest(const std::string& iBytes)
{
  // Sixteen hex digits and the ending null; the padding with zeros keeps each digest the same
  // length. The cast fits %llx, as std::uint64_t may be another type of the same size.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(ContentHash(iBytes)));
  return text;
}

// The tests are hashed in the order given, so the same tests in another order make another suite.
// The line feed between names keeps "ab", "c" apart from "a", "bc".
std::string SuiteOf(const std::string& iProgram, const std::vector<std::string>& iTests)
{
  std::string all = iProgram;
  for (const std::string& test : iTests) all += "\n" + test;
  return iProgram + "-" + ContentDigest(all);
}

std::int64_t TimeNow()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string CheckRecordPath(const std::string& iOutputDirectory, const std::string& iFileName)
{
  return JoinPath(FolderOf(iOutputDirectory, kChecksFolder), iFileName + kRecordEnd);
}

std::string ProgramRecordPath(const std::string& iOutputDirectory, const std::string& iProcessId)
{
  return JoinPath(FolderOf(iOutputDirectory, kProcessesFolder), iProcessId + kRecordEnd);
}

std::string RunStartPath(const std::string& iOutputDirectory)
{
  return JoinPath(JoinPath(iOutputDirectory, kRunFolder), "run.json");
}

// The keys here must agree with those the CheckRecord form of Parse asks for, as it treats none as
// optional. An absent baseline is written as null, not left out.
std::string ToJson(const CheckRecord& iRecord)
{
  const CheckRules& rules = iRecord.rules;
  return Text(json{{"test", iRecord.test},
                   {"file", iRecord.file},
                   {"verdict", iRecord.verdict},
                   {"passed", iRecord.passed},
                   {"rules", json{{"absTolerance", rules.absTolerance},
                                  {"relTolerance", rules.relTolerance},
                                  {"ignoredPaths", rules.ignoredPaths},
                                  {"compare", rules.compare},
                                  {"rulesFile", rules.rulesPath},
                                  {"rulesDigest", rules.rulesDigest},
                                  {"described", rules.described}}},
                   {"variant", iRecord.variant},
                   {"variantUsed", iRecord.variantUsed},
                   {"differences", json{{"failing", iRecord.failing}, {"allowed", iRecord.allowed}, {"unseen", iRecord.unseen}}},
                   {"largestAbsoluteDifference", Number(iRecord.largestAbsolute)},
                   {"largestRelativeDifference", Number(iRecord.largestRelative)},
                   {"shard", iRecord.shard},
                   {"process", iRecord.process},
                   {"time", iRecord.time},
                   {"current", json{{"size", iRecord.currentSize}, {"hash", iRecord.currentHash}}},
                   {"baseline", iRecord.baselinePresent ? json{{"size", iRecord.baselineSize}, {"hash", iRecord.baselineHash}}
                                                        : json(nullptr)}},
              kCheckKind);
}

std::string ToJson(const ProgramRecord& iRecord)
{
  // A suite that is already set is taken as it is. It has to equal SuiteOf for the same program
  // and tests, since WriteProgramRecord names the suite file that way.
  const std::string suite = iRecord.suite.empty() ? SuiteOf(iRecord.program, iRecord.tests) : iRecord.suite;
  return Text(json{{"id", iRecord.id},
                   {"program", iRecord.program},
                   {"started", iRecord.started},
                   {"suite", suite},
                   {"selected", iRecord.selected},
                   {"shard", iRecord.shard}},
              kProgramKind);
}

std::string ToJson(const RunStart& iStart)
{
  json suite = json::array();
  for (const ProgramRecord& program : iStart.suite) suite.push_back(ProgramFields(program));
  return Text(json{{"started", iStart.started}, {"suite", suite}}, kStartKind);
}

Outcome Parse(const std::string& iPath, const std::string& iText, CheckRecord& oRecord)
{
  return ParseRecord(iPath, iText, kCheckKind, oRecord, [](const json& object, CheckRecord& record) {
    object.at("test").get_to(record.test);
    object.at("file").get_to(record.file);
    object.at("verdict").get_to(record.verdict);
    object.at("passed").get_to(record.passed);
    const json& rules = object.at("rules");
    rules.at("absTolerance").get_to(record.rules.absTolerance);
    rules.at("relTolerance").get_to(record.rules.relTolerance);
    rules.at("ignoredPaths").get_to(record.rules.ignoredPaths);
    rules.at("compare").get_to(record.rules.compare);
    rules.at("rulesFile").get_to(record.rules.rulesPath);
    rules.at("rulesDigest").get_to(record.rules.rulesDigest);
    rules.at("described").get_to(record.rules.described);
    object.at("variant").get_to(record.variant);
    object.at("variantUsed").get_to(record.variantUsed);
    const json& differences = object.at("differences");
    differences.at("failing").get_to(record.failing);
    differences.at("allowed").get_to(record.allowed);
    differences.at("unseen").get_to(record.unseen);
    record.largestAbsolute = NumberOf(object.at("largestAbsoluteDifference"));
    record.largestRelative = NumberOf(object.at("largestRelativeDifference"));
    object.at("shard").get_to(record.shard);
    object.at("process").get_to(record.process);
    object.at("time").get_to(record.time);
    object.at("current").at("size").get_to(record.currentSize);
    object.at("current").at("hash").get_to(record.currentHash);
    const json& baseline = object.at("baseline");
    // A null means there was no baseline; its size and hash then keep the values of a new record.
    record.baselinePresent = !baseline.is_null();
    if (record.baselinePresent)
    {
      baseline.at("size").get_to(record.baselineSize);
      baseline.at("hash").get_to(record.baselineHash);
    }
  });
}

// The tests are not in this file, so record.tests stays as in a new record; ReadRunRecords reads
// them from the suite file.
Outcome Parse(const std::string& iPath, const std::string& iText, ProgramRecord& oRecord)
{
  return ParseRecord(iPath, iText, kProgramKind, oRecord, [](const json& object, ProgramRecord& record) {
    object.at("program").get_to(record.program);
    object.at("suite").get_to(record.suite);
    object.at("id").get_to(record.id);
    object.at("started").get_to(record.started);
    object.at("selected").get_to(record.selected);
    object.at("shard").get_to(record.shard);
  });
}

Outcome Parse(const std::string& iPath, const std::string& iText, RunStart& oStart)
{
  return ParseRecord(iPath, iText, kStartKind, oStart, [](const json& object, RunStart& start) {
    object.at("started").get_to(start.started);
    for (const json& program : object.at("suite"))
    {
      start.suite.emplace_back();
      ReadProgramFields(program, start.suite.back());
    }
  });
}

Outcome WriteCheckRecord(const std::string& iOutputDirectory, const CheckRecord& iRecord)
{
  return WriteAtomically(CheckRecordPath(iOutputDirectory, iRecord.file), ToJson(iRecord));
}

Outcome WriteProgramRecord(const std::string& iOutputDirectory, const ProgramRecord& iRecord)
{
  // Every process of a program with the same tests writes the same suite file, once.
  const std::string suite = JoinPath(FolderOf(iOutputDirectory, kSuitesFolder), SuiteOf(iRecord.program, iRecord.tests) + kRecordEnd);
  // Two processes may both find the file missing; they then write the same bytes, and each rename
  // is whole, so either may come last.
  if (::access(suite.c_str(), F_OK) != 0)
  {
    // The suite goes first, so a process record that a reader finds names a suite that is already
    // there.
    const Outcome written = WriteAtomically(suite, Text(ProgramFields(iRecord), kSuiteKind));
    if (!written.Ok()) return written;
  }
  return WriteAtomically(ProgramRecordPath(iOutputDirectory, iRecord.id), ToJson(iRecord));
}



namespace
{
// The type of oRecord picks the form of Parse. A failed read is passed on as it is, so callers can
// still tell a missing file from a bad one.
template <typename Record>
Outcome ReadRecord(const std::string& iPath, Record& oRecord)
{
  std::string text;
  const Outcome read = ReadRegularFile(iPath, text);
  return read.Ok() ? Parse(iPath, text, oRecord) : read;
}

// Reads every record of one folder into oRecords; those that do not read go to ioUnreadable.
template <typename Record>
Outcome ReadFolder(const std::string& iFolder, std::vector<Record>& oRecords, std::vector<std::string>& ioUnreadable)
{
  std::vector<std::string> names;
  const Outcome listed = ListRegularFiles(iFolder, names);
  // A folder that is not there means no records yet; only one that exists but cannot be listed is
  // a failure.
  if (!listed.Ok()) return ::access(iFolder.c_str(), F_OK) == 0 ? listed : Outcome();
  for (const std::string& name : names)
  {
    // The size test keeps the subtraction from wrapping and skips a file named just ".json". For
    // "a.json" the compare starts at 6 - 5 = 1 and gives 0 for a match, so other names are passed
    // over.
    if (name.size() <= std::strlen(kRecordEnd) || name.compare(name.size() - std::strlen(kRecordEnd), std::string::npos, kRecordEnd))
      continue;
    Record record;
    const std::string path = JoinPath(iFolder, name);
    if (ReadRecord(path, record).Ok())
      oRecords.push_back(std::move(record));
    else
      ioUnreadable.push_back(path);
  }
  return Outcome();
}
} // namespace

// The start is written before old process records go, so a failed write leaves them all in place.
// Check records are not touched.
Outcome WriteRunStart(const std::string& iOutputDirectory, const RunStart& iStart)
{
  const Outcome written = WriteAtomically(RunStartPath(iOutputDirectory), ToJson(iStart));
  if (!written.Ok()) return written;
  // The processes of earlier runs say nothing about this one; their records would pile up.
  std::vector<std::string> names;
  const std::string folder = FolderOf(iOutputDirectory, kProcessesFolder);
  // The outcome is not used: before the first process record the folder need not exist, and there
  // is then nothing to remove.
  ListRegularFiles(folder, names);
  for (const std::string& name : names)
  {
    ProgramRecord record;
    const std::string path = JoinPath(folder, name);
    // Only a record strictly older than the start goes, so those of processes that began with or
    // after this run stay. One that does not read is left too, as its age is unknown.
    if (ReadRecord(path, record).Ok() && record.started < iStart.started) ::unlink(path.c_str());
  }
  return written;
}

Outcome ReadCheckRecord(const std::string& iOutputDirectory, const std::string& iFileName, CheckRecord& oRecord)
{
  return ReadRecord(CheckRecordPath(iOutputDirectory, iFileName), oRecord);
}

Outcome ReadRunStart(const std::string& iOutputDirectory, RunStart& oStart)
{
  return ReadRecord(RunStartPath(iOutputDirectory), oStart);
}

// A record that does not read is no failure of the whole: its path goes to oRecords.unreadable, so
// callers must look there as well as at the outcome.
Outcome ReadRunRecords(const std::string& iOutputDirectory, RunRecords& oRecords)
{
  oRecords = RunRecords();
  Outcome read = ReadFolder(FolderOf(iOutputDirectory, kChecksFolder), oRecords.checks, oRecords.unreadable);
  if (read.Ok()) read = ReadFolder(FolderOf(iOutputDirectory, kProcessesFolder), oRecords.programs, oRecords.unreadable);
  if (!read.Ok()) return read;
  for (const ProgramRecord& program : oRecords.programs)
  {
    if (oRecords.suites.count(program.suite)) continue;
    const std::string path = JoinPath(FolderOf(iOutputDirectory, kSuitesFolder), program.suite + kRecordEnd);
    std::string text;
    ProgramRecord suite;
    // ParseRecord is called directly, since the ProgramRecord form of Parse asks for the process
    // kind and its fields, while a suite file has only the program and tests.
    const bool loaded = ReadRegularFile(path, text).Ok() &&
                      ParseRecord(path, text, kSuiteKind, suite, [](const json& object, ProgramRecord& record) {
                        ReadProgramFields(object, record);
                      }).Ok();
    if (loaded)
      oRecords.suites[program.suite] = std::move(suite.tests);
    else
      oRecords.unreadable.push_back(path);
  }
  std::sort(oRecords.checks.begin(), oRecords.checks.end(),
            [](const CheckRecord& iFirst, const CheckRecord& iSecond) { return iFirst.file < iSecond.file; });
  const Outcome start = ReadRunStart(iOutputDirectory, oRecords.start);
  if (!start.Ok() && start.kind != OutcomeKind::Missing) oRecords.unreadable.push_back(RunStartPath(iOutputDirectory));
  return Outcome();
}
const char* const kBuildRunFile = "KEXStatsTreeRun.json";

namespace
{
const char* const kBuildKind = "kexstats build run";

Outcome ReadBuildRun(const std::string& iPath, BuildRun& oRun)
{
  std::string text;
  const Outcome read = ReadRegularFile(iPath, text);
  if (!read.Ok()) return read;
  return ParseRecord(iPath, text, kBuildKind, oRun, [](const json& object, BuildRun& run) {
    object.at("outputDirectories").get_to(run.outputDirectories);
    object.at("baselineDirectory").get_to(run.baselineDirectory);
  });
}
} // namespace

Outcome NoteBuildRun(const std::string& iBuildDirectory, const std::string& iOutputDirectory,
                     const std::string& iBaselineDirectory)
{
  const std::string path = JoinPath(iBuildDirectory, kBuildRunFile);
  BuildRun run;
  // The outcome is not tested: when the file is missing or bad, run stays empty and the file is
  // written anew.
  ReadBuildRun(path, run);
  // Each output directory is listed once, in the order first noted, while only the latest baseline
  // directory is kept.
  if (std::find(run.outputDirectories.begin(), run.outputDirectories.end(), iOutputDirectory) == run.outputDirectories.end())
    run.outputDirectories.push_back(iOutputDirectory);
  run.baselineDirectory = iBaselineDirectory;
  return WriteAtomically(
    path, Text(json{{"outputDirectories", run.outputDirectories}, {"baselineDirectory", run.baselineDirectory}}, kBuildKind));
}

Outcome FindBuildRun(BuildRun& oRun)
{
  std::error_code failure;
  for (std::filesystem::path directory = std::filesystem::current_path(failure); !failure && !directory.empty();
       directory = directory.parent_path())
  {
    const Outcome read = ReadBuildRun(JoinPath(directory.string(), kBuildRunFile), oRun);
    // Any result but a missing file ends the search, so the nearest file decides even when it is
    // bad.
    if (read.kind != OutcomeKind::Missing) return read;
    // The parent of the root is the root itself, so without this the loop would not end.
    if (directory == directory.root_path()) break;
  }
  return Outcome::Failure(OutcomeKind::Missing, kBuildRunFile, "no build tree's run is noted here or above");
}
} // namespace workflow
} // namespace kexstats
