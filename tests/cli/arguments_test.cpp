/*
 * Table-driven tests of the command-line parser. Each case turns the words a user types into argv,
 * calls parse_command_line with a built-in site base, and checks the result. A successful parse is
 * checked through the Arguments it yields; a failed one through its exit code and the text meant
 * for stdout or stderr. Further cases cover rate_from_text, default_config_file, config files read
 * before the command line, and version_text.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace orvendel::cli {
namespace {

// The site base given as the built-in default; rows expect it back unless --site-base or a config
// file sets another.
constexpr char kBuiltIn[] = "http://www.orvendel.com";

// Puts a program name in argv[0] so that rows list only the words after it; the c_str pointers
// stay valid because words outlives the call.
ParsedCommandLine parse(std::vector<std::string> words) {
  words.insert(words.begin(), "orvendel-cli");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data(), kBuiltIn);
}

// Fields a row leaves out keep Arguments' defaults, so each row also checks that every option it
// does not mention stays at its default.
TEST(Arguments, CommandsAndTheirOptions) {
  const struct {
    std::vector<std::string> words;
    // A trailing slash on --site-base is dropped, an upper-case scheme is lowered, and
    // --limit-rate 500K becomes 500 × 1024 = 512000 bytes a second.
    Arguments want;
  } rows[] = {
      {{"search", "三国"}, {.command = Command::kSearch, .keyword = "三国", .site_base = kBuiltIn}},
      {{"search", ""}, {.command = Command::kSearch, .keyword = "", .site_base = kBuiltIn}},
      {{"--json", "search", "a"},
       {.command = Command::kSearch, .keyword = "a", .json = true, .site_base = kBuiltIn}},
      // Options of the program after the command and its argument.
      {{"search", "a", "--json", "--site-base", "http://127.0.0.1:18080/"},
       {.command = Command::kSearch,
        .keyword = "a",
        .json = true,
        .site_base = "http://127.0.0.1:18080"}},
      {{"tracks", "/album/9"},
       {.command = Command::kTracks, .album = "/album/9", .site_base = kBuiltIn}},
      // The transfer settings, before or after the command.
      {{"--jobs", "1", "download", "/album/9"},
       {.command = Command::kDownload, .album = "/album/9", .jobs = 1, .site_base = kBuiltIn}},
      {{"download", "/album/9", "--jobs", "8"},
       {.command = Command::kDownload, .album = "/album/9", .jobs = 8, .site_base = kBuiltIn}},
      {{"--limit-rate", "500K", "--proxy", "socks5://127.0.0.1:1080", "search", "a"},
       {.keyword = "a",
        .bytes_per_second = 512000,
        .proxy = "socks5://127.0.0.1:1080",
        .site_base = kBuiltIn}},
      {{"tracks", "/album/9", "--proxy", "env", "--limit-rate", "2M"},
       {.command = Command::kTracks,
        .album = "/album/9",
        .bytes_per_second = 2097152,
        .proxy = "env",
        .site_base = kBuiltIn}},
      {{"tracks", "/album/9", "--page", "3"},
       {.command = Command::kTracks, .album = "/album/9", .page = 3, .site_base = kBuiltIn}},
      {{"tracks", "--all", "/album/9"},
       {.command = Command::kTracks, .album = "/album/9", .all = true, .site_base = kBuiltIn}},
      {{"download", "/album/9"},
       {.command = Command::kDownload, .album = "/album/9", .site_base = kBuiltIn}},
      {{"download", "/album/9", "--quality", "normal", "--dir", "out", "--page", "2"},
       {.command = Command::kDownload,
        .album = "/album/9",
        .page = 2,
        .quality = AudioQuality::kNormal,
        .folder = "out",
        .site_base = kBuiltIn}},
      {{"--site-base", "HTTP://h.t", "download", "--all", "--quality", "high", "/album/9"},
       {.command = Command::kDownload,
        .album = "/album/9",
        .all = true,
        .quality = AudioQuality::kHigh,
        .site_base = "http://h.t"}},
      {{"download", "/album/9", "--items", "1-100", "--name", "{n} {title}", "--dry-run",
        "--force"},
       {.command = Command::kDownload,
        .album = "/album/9",
        .items = ItemPlaces::parse("1-100"),
        .name = "{n} {title}",
        .dry_run = true,
        .force = true,
        .site_base = kBuiltIn}},
      // update: its folders, and whether --quality and --name were given.
      {{"update"}, {.command = Command::kUpdate, .site_base = kBuiltIn}},
      {{"update", "a", "b c", "--dry-run", "--jobs", "2"},
       {.command = Command::kUpdate,
        .folders = {"a", "b c"},
        .dry_run = true,
        .jobs = 2,
        .site_base = kBuiltIn}},
      {{"update", "--quality", "normal", "--name", "{n}", "a"},
       {.command = Command::kUpdate,
        .quality = AudioQuality::kNormal,
        .name = "{n}",
        .quality_given = true,
        .name_given = true,
        .folders = {"a"},
        .site_base = kBuiltIn}},
  };
  for (const auto& r : rows) {
    // Every row shares the same assertions, so the failing row is named by its words.
    SCOPED_TRACE(::testing::PrintToString(r.words));
    const ParsedCommandLine parsed = parse(r.words);
    // On failure this ASSERT returns from the whole test, so later rows go unchecked, but an empty
    // arguments is never dereferenced below.
    ASSERT_TRUE(parsed.arguments) << parsed.err;
    const Arguments& a = *parsed.arguments;
    EXPECT_EQ(a.command, r.want.command);
    EXPECT_EQ(a.keyword, r.want.keyword);
    EXPECT_EQ(a.album, r.want.album);
    EXPECT_EQ(a.page, r.want.page);
    EXPECT_EQ(a.all, r.want.all);
    EXPECT_EQ(a.quality, r.want.quality);
    EXPECT_EQ(a.folder, r.want.folder);
    EXPECT_EQ(a.json, r.want.json);
    EXPECT_EQ(a.jobs, r.want.jobs);
    EXPECT_EQ(a.bytes_per_second, r.want.bytes_per_second);
    EXPECT_EQ(a.proxy, r.want.proxy);
    EXPECT_EQ(a.site_base, r.want.site_base);
    // Two ItemPlaces are compared through what pages() gives for one fixed set of arguments, so
    // equal selections compare equal.
    EXPECT_EQ(a.items.has_value(), r.want.items.has_value());
    if (a.items && r.want.items) {
      EXPECT_EQ(a.items->pages(250, 100, 10000), r.want.items->pages(250, 100, 10000));
    }
    EXPECT_EQ(a.name, r.want.name);
    EXPECT_EQ(a.dry_run, r.want.dry_run);
    EXPECT_EQ(a.force, r.want.force);
    EXPECT_EQ(a.folders, r.want.folders);
    EXPECT_EQ(a.quality_given, r.want.quality_given);
    EXPECT_EQ(a.name_given, r.want.name_given);
    // A successful parse leaves err empty.
    EXPECT_EQ(parsed.err, "");
  }
}

// Every row must fail with kExitUsage, a message on err and nothing on out: missing or extra
// words, an unknown command, bad or conflicting --page, --items and --all, download-only options
// given to tracks, a bad quality, an option without its value, an unknown option, and bad site
// bases, --jobs, --limit-rate and --proxy values.
TEST(Arguments, MistakesAreUsageErrorsOnStderr) {
  // The empty row leaves argv with only the program name, so there is no command at all.
  const std::vector<std::string> rows[] = {
      {},
      {"search"},
      {"search", "a", "b"},
      {"find", "a"},
      {"tracks"},
      {"tracks", "/album/9", "--page", "0"},
      {"tracks", "/album/9", "--page", "-1"},
      {"tracks", "/album/9", "--page", "x"},
      {"tracks", "/album/9", "--page", "2", "--all"},
      {"tracks", "/album/9", "--items", "1-5", "--all"},
      {"download", "/album/9", "--items", "1-5", "--page", "2"},
      {"tracks", "/album/9", "--items", "9-3"},
      {"tracks", "/album/9", "--items", ""},
      {"tracks", "/album/9", "--dry-run"},            // download's option only
      {"tracks", "/album/9", "--quality", "normal"},  // download's option only
      {"download", "/album/9", "--quality", "best"},
      {"download", "/album/9", "--dir"},
      {"download", "/album/9", "--bogus"},
      {"--site-base", "ftp://h.t", "search", "a"},
      {"--site-base", "http://h.t/x", "search", "a"},
      {"search", "a", "--site-base", "127.0.0.1:18080"},
      {"--jobs", "x", "search", "a"},
      {"--jobs", "", "search", "a"},
      {"--limit-rate", "1.5M", "search", "a"},
      {"search", "a", "--limit-rate", "0"},
      {"--proxy", "ftp://127.0.0.1:21", "search", "a"},
      {"--proxy", "http://", "search", "a"},
  };
  for (const auto& words : rows) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const ParsedCommandLine parsed = parse(words);
    EXPECT_FALSE(parsed.arguments);
    EXPECT_EQ(parsed.exit_code, kExitUsage);
    EXPECT_NE(parsed.err, "");
    EXPECT_EQ(parsed.out, "");
  }
}

// The message is fixed: the program name, a colon, the text and a newline. It is the same whether
// --page comes before or after the album and whether it is zero or negative.
TEST(Arguments, MistakesReadAsTheProgramsOwn) {
  const struct {
    std::vector<std::string> words;
    std::string err_starts;
  } rows[] = {
      {{"find", "a"},
       "orvendel-cli: \"find\" is not a command: use search, tracks, download or update\n"},
      {{"tracks", "/album/9", "--page", "0"}, "orvendel-cli: --page must be 1 or more\n"},
      {{"download", "--page", "-3", "/album/9"}, "orvendel-cli: --page must be 1 or more\n"},
      {{"--jobs", "0", "download", "/album/9"}, "orvendel-cli: --jobs must be 1 to 8\n"},
      {{"download", "/album/9", "--jobs", "9"}, "orvendel-cli: --jobs must be 1 to 8\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.words));
    const ParsedCommandLine parsed = parse(r.words);
    EXPECT_EQ(parsed.exit_code, kExitUsage);
    // substr(0, n) stops at err's end when err is shorter, so a short message fails the comparison
    // instead of throwing.
    EXPECT_EQ(parsed.err.substr(0, r.err_starts.size()), r.err_starts) << parsed.err;
  }
}

// --help, -h and --help after a command all end the parse with kExitDone, no arguments and the
// help on out, never on err.
TEST(Arguments, HelpGoesToStdoutWithTheExitCodes) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"-h"}, {"download", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const ParsedCommandLine parsed = parse(words);
    EXPECT_FALSE(parsed.arguments);
    EXPECT_EQ(parsed.exit_code, kExitDone);
    EXPECT_EQ(parsed.err, "");
    // Each part is looked for anywhere in the help text.
    for (const char* part : {"Exit codes:", "  3    the site could not be reached or read",
                             "  130  stopped by Ctrl-C", "--site-base"}) {
      EXPECT_NE(parsed.out.find(part), std::string::npos) << part << "\n" << parsed.out;
    }
  }
  // Help given after download also names --quality, an option of that command.
  EXPECT_NE(parse({"download", "--help"}).out.find("--quality"), std::string::npos);
}

// A rate is a whole number with an optional K, M or G in either case, times 1024, 1024² or 1024³:
// 2M = 2 × 1048576 = 2097152. Zero, empty text, fractions, signs, spaces and other suffixes give
// nullopt. The upper bound lies at 2^40: 1024G is accepted, while 1025G and the 14-digit count are
// not.
TEST(Arguments, RatesAreReadAsCurlWritesThem) {
  const struct {
    std::string text;
    std::optional<std::int64_t> want;
  } rows[] = {
      {"500", 500},
      {"500K", 512000},
      {"500k", 512000},
      {"2M", 2097152},
      {"2m", 2097152},
      {"1G", 1073741824},
      {"1024G", std::int64_t{1} << 40},
      {"1025G", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"1.5M", std::nullopt},
      {"2MB", std::nullopt},
      {"-1", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"2T", std::nullopt},
      {"99999999999999", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Two optionals compare equal when both are empty or both hold equal values.
    EXPECT_EQ(rate_from_text(r.text), r.want);
  }
}

// default_config_file takes the XDG_CONFIG_HOME and HOME values as arguments. An absolute config
// home is used as it is, and an empty or relative one falls back to HOME/.config. With neither
// usable, the result is empty.
TEST(Arguments, TheConfigFileIsFoundByTheEnvironment) {
  const struct {
    std::string config_home, home, want;
  } rows[] = {
      {"/x", "/home/a", "/x/orvendel/orvendel-cli.conf"},
      {"", "/home/a", "/home/a/.config/orvendel/orvendel-cli.conf"},
      {"relative", "/home/a", "/home/a/.config/orvendel/orvendel-cli.conf"},
      {"relative", "", ""},
      {"", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.config_home + " " + r.home);
    EXPECT_EQ(default_config_file(r.config_home, r.home), r.want);
  }
}

// A config file's settings, the command line winning over them, and the
// file's mistakes, each named by its line.
TEST(Arguments, ConfigFileSettingsAndTheirMistakes) {
  // One folder and one file serve every row; each row overwrites the file before parsing.
  const orvendel::testing::TemporaryFolder folder("orvendel-config");
  const std::string file = (folder.path() / "orvendel-cli.conf").string();
  const struct {
    // Lines starting with # and blank lines are skipped, settings are name = value with strings
    // quoted, and a [download] section gives settings the download command reads.
    std::string text;
    // A --jobs among the words overrides the file's jobs = 2, before or after the command.
    std::vector<std::string> words;
    Arguments want;     // when the parse succeeds
    std::string error;  // else the start of stderr after "orvendel-cli: FILE: "
  } rows[] = {
      {"# the timer's settings\n\njobs = 2\nsite-base = \"http://h.t\"\njson = true\n",
       {"search", "a"},
       {.keyword = "a", .jobs = 2, .json = true, .site_base = "http://h.t"},
       ""},
      {"jobs = 2\n",
       {"--jobs", "3", "search", "a"},
       {.keyword = "a", .jobs = 3, .site_base = kBuiltIn},
       ""},
      {"jobs = 2\n",
       {"search", "a", "--jobs", "5"},
       {.keyword = "a", .jobs = 5, .site_base = kBuiltIn},
       ""},
      {"[download]\nquality = normal\n",
       {"download", "/album/9"},
       {.command = Command::kDownload,
        .album = "/album/9",
        .quality = AudioQuality::kNormal,
        .site_base = kBuiltIn},
       ""},
      {"jobs = 2\njobs 3\n", {"search", "a"}, {}, "line 2: \"jobs 3\" is not name = value\n"},
      {"jobs =\n", {"search", "a"}, {}, "line 1: \"jobs =\" is not name = value\n"},
      {"\n  bogus = 1\n", {"search", "a"}, {}, "line 2: \"bogus\" is not an option\n"},
      {"[find]\njobs = 2\n",
       {"search", "a"},
       {},
       "line 1: \"[find]\" is not [search], [tracks], [download] or [update]\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // trunc drops the previous row's text. The temporary stream is closed at the end of the
    // statement, so the file is complete before it is parsed.
    std::ofstream(file, std::ios::trunc) << r.text;
    std::vector<std::string> words = r.words;
    words.insert(words.begin(), "orvendel-cli");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    // The fourth argument names the config file to read; the parse helper above does not pass one.
    const ParsedCommandLine parsed =
        parse_command_line(static_cast<int>(argv.size()), argv.data(), kBuiltIn, file);
    if (!r.error.empty()) {
      EXPECT_FALSE(parsed.arguments);
      EXPECT_EQ(parsed.exit_code, kExitUsage);
      // The message starts with the program name and the file's path.
      const std::string want = "orvendel-cli: " + file + ": " + r.error;
      EXPECT_EQ(parsed.err.substr(0, want.size()), want) << parsed.err;
      continue;
    }
    ASSERT_TRUE(parsed.arguments) << parsed.err;
    // Only the settings these rows touch are compared.
    EXPECT_EQ(parsed.arguments->command, r.want.command);
    EXPECT_EQ(parsed.arguments->jobs, r.want.jobs);
    EXPECT_EQ(parsed.arguments->json, r.want.json);
    EXPECT_EQ(parsed.arguments->site_base, r.want.site_base);
    EXPECT_EQ(parsed.arguments->quality, r.want.quality);
  }

  // The default file may be missing; a file --config names may not.
  const std::string missing = (folder.path() / "missing.conf").string();
  std::vector<const char*> argv = {"orvendel-cli", "search", "a"};
  // A missing file in the default place is no error; the parse goes on without it.
  EXPECT_TRUE(parse_command_line(3, argv.data(), kBuiltIn, missing).arguments);
  // The same missing file named with --config is a usage error naming the option and the path;
  // here the default file argument is empty.
  argv = {"orvendel-cli", "--config", missing.c_str(), "search", "a"};
  const ParsedCommandLine parsed = parse_command_line(5, argv.data(), kBuiltIn, "");
  EXPECT_EQ(parsed.exit_code, kExitUsage);
  EXPECT_NE(parsed.err.find("--config " + missing + ": no such file"), std::string::npos)
      << parsed.err;
}

// --version and -V print version_text() and a newline on out and end with kExitDone, even after
// --json.
TEST(Arguments, VersionNamesTheProgramAndItsLibraries) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--version"}, {"-V"}, {"--json", "--version"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const ParsedCommandLine parsed = parse(words);
    EXPECT_FALSE(parsed.arguments);
    EXPECT_EQ(parsed.exit_code, kExitDone);
    EXPECT_EQ(parsed.err, "");
    EXPECT_EQ(parsed.out, version_text() + "\n");
  }
  // The version the build states, then each library with the version it
  // reports: its name, a space, and dot-separated numbers.
  const std::string text = version_text();
  // ORVENDEL_VERSION must expand to a string literal for this concatenation to compile; the check
  // follows the build's version, not a fixed one.
  const std::string first = "orvendel-cli " ORVENDEL_VERSION "\n";
  ASSERT_EQ(text.substr(0, first.size()), first) << text;
  // Appending ", " lets every entry, the last included, be cut at the next ", ".
  std::string libraries = text.substr(first.size()) + ", ";
  for (const char* name : {"libcurl ", "TagLib ", "PCRE2 ", "Duktape "}) {
    SCOPED_TRACE(name);
    // rfind(name, 0) is 0 only when libraries starts with name, which also fixes the libraries'
    // order.
    ASSERT_EQ(libraries.rfind(name, 0), 0u) << text;
    const std::size_t end = libraries.find(", ");
    // The version is the text between the name and the next ", ".
    const std::string version = libraries.substr(std::strlen(name), end - std::strlen(name));
    // A version must be digits and dots only, hold at least one dot, and neither start nor end
    // with one.
    EXPECT_TRUE(!version.empty() && version.front() != '.' && version.back() != '.' &&
                version.find_first_not_of("0123456789.") == std::string::npos &&
                version.find('.') != std::string::npos)
        << version;
    // Drops the entry and its two-character separator so that the next name starts the string.
    libraries.erase(0, end + 2);
  }
  // Nothing may follow the last library.
  EXPECT_EQ(libraries, "") << text;
}

}  // namespace
}  // namespace orvendel::cli
