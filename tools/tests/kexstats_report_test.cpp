// Tests of `kexstats report` as a process: its usage errors and failures, and the bytes of the
// page it writes (self-contained, replaced whole). What the page shows is tested in a browser
// by report_browser_test.py.
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace
{
// The two trees differ only in their d item, 1.5 against 2.5, so a file holding one with the other
// as its baseline counts as differing.
const std::string kCurrent = "Run|\ns|volume||\nd|1.5|||\n";
const std::string kBaseline = "Run|\ns|volume||\nd|2.5|||\n";
// HTML lets a blank stand before the bracket of an end tag, so "</script >" would close the page's
// own script too. Copied into the page once as it stands, this content would raise the count of
// "<script" from 2 to 3 and of "</script" from 2 to 4.
const std::string kScript = "Run|\ns|</script ><script>window.x=1</script>|||\n";

ToolRun Report(const ScratchDir& iRun, std::vector<std::string> iExtra)
{
  ToolLaunch launch;
  launch.arguments = {"report", "--output-dir", iRun.File("out"), "--baseline-dir", iRun.File("base")};
  launch.arguments.insert(launch.arguments.end(), iExtra.begin(), iExtra.end());
  return RunTool(launch);
}

// The search resumes one character after each hit, so overlapping hits count as well.
std::size_t Occurrences(const std::string& iText, const std::string& iPart)
{
  std::size_t count = 0;
  for (std::size_t at = iText.find(iPart); at != std::string::npos; at = iText.find(iPart, at + 1)) ++count;
  return count;
}

TEST(KexstatsReport, WritesOneSelfContainedPageWhoseOnlyScriptsAreItsOwn)
{
  ScratchDir run;
  run.Write("out/a.stats", kCurrent);
  run.Write("base/a.stats", kBaseline);
  run.Write("out/b.stats", kScript);
  const ToolRun result = Report(run, {"--html", run.File("page.html"), "--title", "<b>T</b>"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // a.stats has a baseline with another number and b.stats has none, hence 1 differ and 1 new.
  EXPECT_EQ(result.out, "kexstats report: 2 file(s) (0 match, 1 differ, 1 new, 0 stale, 0 unreadable) written to " +
                          run.File("page.html") + "\n");
  const std::string page = ReadBytes(run.File("page.html"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(Occurrences(page, "<script"), 2u) << "the data block and the page's script, none from a file";
  EXPECT_EQ(Occurrences(page, "</script"), 2u);
  EXPECT_NE(page.find("<title>&lt;b&gt;T&lt;/b&gt;</title>"), std::string::npos);
  for (const char* fetch : {"src=", "href=", "<link", "url(", "@import", "http:", "https:"})
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  EXPECT_EQ(ListDirectory(run.Path()), (std::vector<std::string>{"base", "out", "page.html"})) << "no temporary left";
}

// Each digit shifts six bits in, and a byte leaves from the top as soon as eight are held. "TWFu"
// holds 6, 12, 10 and 8 bits after its four digits and gives a byte at each of the last three,
// "Man". Bits shifted out of the 32 have already been written. Before any padding the text must
// hold base64 digits only, since find() has no index for another character.
std::string FromBase64(const std::string& iText)
{
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : iText)
  {
    if (c == '=') break;
    bits = bits << 6 | static_cast<std::uint32_t>(kDigits.find(c));
    held += 6;
    if (held >= 8)
    {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  return bytes;
}

// Raw deflate unpacked, as the page's script unpacks it; "" when it is not.
std::string Inflated(const std::string& iPacked)
{
  z_stream stream{};
  // Negative window bits tell zlib to expect raw deflate, with no zlib header or checksum; 15
  // allows the largest window.
  if (inflateInit2(&stream, -15) != Z_OK) return std::string();
  // The output must fit in these 4 MiB: a longer text does not reach Z_STREAM_END in the one call
  // and comes back empty, like damaged input.
  std::string text(1 << 22, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(iPacked.data()));
  stream.avail_in = static_cast<uInt>(iPacked.size());
  stream.next_out = reinterpret_cast<Bytef*>(&text[0]);
  stream.avail_out = static_cast<uInt>(text.size());
  const bool done = inflate(&stream, Z_FINISH) == Z_STREAM_END;
  text.resize(done ? stream.total_out : 0);
  inflateEnd(&stream);
  return text;
}

// A run of 1,000-item files, a few of which differ by one number: the page embeds the two
// trees of each differing file packed, a few kilobytes each instead of the 44 it took them
// as text, and unpacked they hold both trees with both values.
TEST(KexstatsReport, ADifferingFilesTreesArePackedAndHoldBothTrees)
{
  // Each item's last bar ends its own list of children; the bar after a group's 100 items ends the
  // group, and the one before the final line feed ends the root. The last number is 9 * 1000 + 99,
  // so "9099.125".
  const auto tree = [](const char* iChanged) {
    std::string file = "Run|\nd|" + std::string(iChanged) + "||";
    for (int group = 0; group < 10; ++group)
    {
      file += "\ns|group-" + std::to_string(group) + "|";
      for (int item = 0; item < 100; ++item) file += "\n\td|" + std::to_string(group * 1000 + item) + ".125||";
      file += "|";
    }
    return file + "|\n";
  };
  ScratchDir run;
  for (int file = 0; file < 20; ++file)
  {
    const std::string name = "f" + std::to_string(file) + ".stats";
    // Files 0, 4, 8, 12 and 16 get 1.75 against 1.5; the other 15 match their baselines.
    run.Write("out/" + name, tree(file % 4 == 0 ? "1.75" : "1.5"));
    run.Write("base/" + name, tree("1.5"));
  }
  const ToolRun result = Report(run, {"--html", run.File("page.html")});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string page = ReadBytes(run.File("page.html"));
  EXPECT_EQ(Occurrences(page, "\"z\":\""), 5u) << "the differing files' trees, and no others";
  EXPECT_LT(page.size(), 100000u) << "five pairs of trees took 220 KB as text";
  // The key with its opening quote is 5 characters long. Base64 has no quote among its digits, so
  // the next quote ends the data.
  const std::size_t start = page.find("\"z\":\"") + 5;
  const std::string trees = Inflated(FromBase64(page.substr(start, page.find('"', start) - start)));
  ASSERT_FALSE(trees.empty());
  EXPECT_EQ(trees.rfind("[[\"root\",\"Run\",[[\"d\",\"1.75\"]", 0), 0u) << trees.substr(0, 80);
  EXPECT_NE(trees.find("],[\"root\",\"Run\",[[\"d\",\"1.5\"]"), std::string::npos);
  EXPECT_EQ(Occurrences(trees, "\"9099.125\""), 2u) << "every item of both trees";
}

TEST(KexstatsReport, RefusesOrFailsWithoutTouchingAnEarlierPage)
{
  struct Case
  {
    const char* what;
    std::vector<std::string> extra;
    bool removeOutput;
    const char* complaint;
  };
  const std::vector<Case> cases = {
    {"no --html", {}, false, "--html FILE is required"},
    {"a stray argument", {"--html", "@page.html", "extra"}, false, "unexpected argument 'extra'"},
    {"an output directory that does not exist", {"--html", "@page.html"}, true, "out"},
    {"a page in a directory that does not exist", {"--html", "@missing/page.html"}, false, "cannot write"},
    {"a bad job count", {"--html", "@page.html", "-j", "0"}, false, "-j"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that a removed output directory or a page does not carry
    // over to the next.
    ScratchDir run;
    run.Write("out/a.stats", kCurrent);
    run.Write("base/a.stats", kBaseline);
    const std::string page = run.Write("page.html", "earlier page");
    if (c.removeOutput)
    {
      // std::remove deletes a directory only when it is empty, so the file goes first.
      std::remove(run.File("out/a.stats").c_str());
      std::remove(run.File("out").c_str());
    }
    std::vector<std::string> extra;
    // "@name" stands for that file in the run's directory.
    for (const std::string& word : c.extra) extra.push_back(word[0] == '@' ? run.File(word.substr(1)) : word);
    const ToolRun result = Report(run, extra);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(page), "earlier page");
  }
}
} // namespace
