// The README and the pages of docs/ link to each other and to pictures: every
// link inside the repository must reach a file, and a link to a heading
// (page.md#heading) a heading of that page.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/read_files.h"
#include "headless/movie_writer.h"
#include "platform/exit_status.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The anchor a Markdown heading gets: lower case, spaces to hyphens, other
// punctuation dropped (as GitHub and most renderers make them).
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_')
      anchor += static_cast<char>(std::tolower(u));
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

// The lines of a page outside fenced code blocks.
std::vector<std::string> LinesOutsideFences(const std::string& text) {
  std::vector<std::string> kept;
  std::istringstream lines(text);
  std::string line;
  bool fenced = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (!fenced) kept.push_back(line);
  }
  return kept;
}

std::set<std::string> Anchors(const std::string& text) {
  std::set<std::string> anchors;
  for (const std::string& line : LinesOutsideFences(text)) {
    if (line.empty() || line[0] != '#') continue;
    const size_t start = line.find_first_not_of('#');
    if (start == std::string::npos || line[start] != ' ') continue;
    anchors.insert(Anchor(line.substr(start + 1)));
  }
  return anchors;
}

// The targets of the links `[text](target)` and `![text](target)` outside
// code: indented blocks, fenced blocks and `spans` are left out.
std::vector<std::string> LinkTargets(const std::string& text) {
  std::vector<std::string> targets;
  for (const std::string& line : LinesOutsideFences(text)) {
    if (line.rfind("    ", 0) == 0) continue;
    bool code = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '`') code = !code;
      if (code || line[i] != ']' || i + 1 >= line.size() || line[i + 1] != '(') continue;
      const size_t end = line.find(')', i + 2);
      if (end == std::string::npos) break;
      targets.push_back(line.substr(i + 2, end - i - 2));
      i = end;
    }
  }
  return targets;
}

std::vector<fs::path> Pages() {
  const fs::path root = PATH_SYSTEM_SOURCE_DIR;
  std::vector<fs::path> pages = {root / "README.md"};
  for (const auto& entry : fs::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  return pages;
}

TEST(DocsTest, LinksReachTheirFilesAndHeadings) {
  const std::vector<fs::path> pages = Pages();
  ASSERT_GT(pages.size(), 1u) << "no pages in docs/";
  for (const fs::path& page : pages) {
    const std::string text = ReadText(page);
    ASSERT_FALSE(text.empty()) << page;
    for (const std::string& target : LinkTargets(text)) {
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path linked = file.empty() ? page : page.parent_path() / file;
      EXPECT_TRUE(fs::exists(linked)) << page.filename() << ": " << target;
      if (hash == std::string::npos || !fs::exists(linked)) continue;
      EXPECT_EQ(Anchors(ReadText(linked)).count(target.substr(hash + 1)), 1u)
          << page.filename() << ": " << target << " names no heading of " << linked.filename();
    }
  }
}

// The helpers above on the forms the pages use, so that a link the scan
// misses cannot pass unseen.
TEST(DocsTest, FindsLinksAndAnchorsAsARendererDoes) {
  struct TCase {
    const char* Name;
    const char* Text;
    std::vector<std::string> Targets;
  };
  const TCase cases[] = {
      {"link", "see [the window](docs/window.md) here", {"docs/window.md"}},
      {"picture and link on one line", "![a](x.png) and [b](y.md#z)", {"x.png", "y.md#z"}},
      {"code span", "`a[i](j)` and [b](c.md)", {"c.md"}},
      {"indented code", "    f[i](j)\n[b](c.md)", {"c.md"}},
      {"fenced code", "```\n[a](b.md)\n```\n[c](d.md)", {"d.md"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(LinkTargets(c.Text), c.Targets) << c.Name;

  EXPECT_EQ(Anchor("Beyond one machine: shards"), "beyond-one-machine-shards");
  EXPECT_EQ(Anchor("Frames for a movie"), "frames-for-a-movie");
  EXPECT_EQ(Anchors("# Title\n## Two words\n```\n# not a heading\n```\n#no"),
            (std::set<std::string>{"title", "two-words"}));
}

}  // namespace

namespace {

// The rows of the Markdown table that follows the line of docs/<page>
// holding marker (empty when no line holds it).
std::vector<std::string> TableAfter(const char* pageName, const std::string& marker) {
  const std::string page = ReadText(fs::path(PATH_SYSTEM_SOURCE_DIR) / "docs" / pageName);
  const size_t named = page.find(marker);
  if (named == std::string::npos) return {};
  std::istringstream lines(page.substr(page.find('\n', named) + 1));
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    if (line.empty() && rows.empty()) continue;
    if (line.rfind("|", 0) != 0) break;
    rows.push_back(line);
  }
  return rows;
}

}  // namespace

// The exit statuses as docs/reliability.md lists them: its table right
// after the line naming exit_status.h holds the rows of kExitStatusRows,
// status and meaning word for word, in their order.
TEST(DocsTest, ReliabilityListsTheExitStatusesOfTheirTable) {
  std::vector<std::string> expected = {"| status | meaning |", "|---|---|"};
  for (const TExitStatusRow& row : kExitStatusRows)
    expected.push_back("| " + std::to_string(row.Status) + " | " + row.Meaning + " |");
  EXPECT_EQ(TableAfter("reliability.md", "(`src/platform/exit_status.h`):"), expected);
}

// The files the program reads and their caps, as the table after the line
// naming read_files.h lists them, in the order of kReadFileRows.
TEST(DocsTest, ReliabilityListsTheCapsOfEveryFileRead) {
  std::vector<std::string> expected = {"| file | read by | read up to |", "|---|---|---|"};
  for (const TReadFileRow& row : kReadFileRows)
    expected.push_back(std::string("| ") + row.File + " | " + row.ReadBy + " | " + FileCapsText(row.Caps) + " |");
  EXPECT_EQ(TableAfter("reliability.md", "(`tests/support/read_files.h`):"), expected);
}

// The kinds of movie as docs/headless.md lists them: the table after "the
// kind follows the name:" has a row per kind of MovieKinds, in its order,
// with its name, codec and container; the --movie row names every kind.
TEST(DocsTest, HeadlessListsEveryMovieKind) {
  const std::vector<std::string> rows = TableAfter("headless.md", "the kind follows the name:");
  const std::span<const TMovieKind> kinds = MovieKinds();
  ASSERT_EQ(rows.size(), kinds.size() + 2);
  std::string names;
  for (size_t n = 0; n < kinds.size(); ++n) {
    SCOPED_TRACE(kinds[n].Extension);
    const std::string& row = rows[n + 2];
    const std::string name = std::string("`FILE") + kinds[n].Extension + "`";
    EXPECT_EQ(row.rfind("| " + name + " | " + kinds[n].Codec, 0), 0u) << row;
    EXPECT_NE(row.find(std::string(" | ") + kinds[n].Container + " | "), std::string::npos) << row;
    names += (n == 0 ? "" : n + 1 == kinds.size() ? " or " : ", ") + name;
  }
  const std::string page = ReadText(fs::path(PATH_SYSTEM_SOURCE_DIR) / "docs" / "headless.md");
  EXPECT_NE(page.find("| `--movie FILE` | the frames as a lossless [movie](#a-movie): " + names + " |"),
            std::string::npos)
      << names;
}

namespace {

// The code map of docs/architecture.md: under each heading that names a
// folder ("### `src/run/`: ..."), the names in backticks at the start of its
// table's rows. A name is a file's stem (`run_session` for run_session.h
// and run_session.cpp), a whole file name (`CMakeLists.txt`) or a pattern
// (`lanes_*`).
std::map<std::string, std::vector<std::string>> CodeMap(const std::string& text) {
  std::map<std::string, std::vector<std::string>> map;
  std::string folder;
  bool inTable = false;
  for (const std::string& line : LinesOutsideFences(text)) {
    if (line.rfind("### `", 0) == 0) {
      inTable = false;
      const size_t end = line.find('`', 5);
      folder = end == std::string::npos ? "" : line.substr(5, end - 5);
      if (!folder.empty()) map[folder];
      continue;
    }
    // The section ends with its table.
    if (line.rfind('#', 0) == 0 || (inTable && line.rfind('|', 0) != 0)) folder.clear();
    if (folder.empty()) continue;
    inTable = line.rfind('|', 0) == 0;
    if (line.rfind("| `", 0) != 0) continue;
    // The first cell may name several: "| `pacer`, `pace_table` | ...".
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
      const size_t end = cell.find('`', at + 1);
      if (end == std::string::npos) break;
      map[folder].push_back(cell.substr(at + 1, end - at - 1));
      at = end + 1;
    }
  }
  return map;
}

bool NamedBy(const std::string& file, const std::vector<std::string>& names) {
  const std::string stem = fs::path(file).stem().string();
  for (const std::string& name : names)
    if (name == file || fnmatch(name.c_str(), stem.c_str(), 0) == 0 || fnmatch(name.c_str(), file.c_str(), 0) == 0)
      return true;
  return false;
}

// The files of a folder the map must name: sources, headers, scripts,
// pages and the form, not its build file or the Python package's data.
std::vector<std::string> MappedFiles(const fs::path& folder) {
  static const std::set<std::string> kinds = {".h", ".cpp", ".ui", ".py", ".pyi", ".js", ".mjs", ".html", ".css"};
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && kinds.count(entry.path().extension().string()))
      files.push_back(entry.path().filename().string());
  return files;
}

}  // namespace

// Every source file under src/ and web/page/ is named in the code map, in
// the section of its own folder, and every name there is a file that
// exists: a file added, moved or removed without its line fails here.
TEST(DocsTest, CodeMapNamesEveryFileOfItsFolder) {
  const fs::path root = PATH_SYSTEM_SOURCE_DIR;
  const auto map = CodeMap(ReadText(root / "docs" / "architecture.md"));
  std::vector<fs::path> folders = {root / "src", root / "web" / "page"};
  for (const auto& entry : fs::recursive_directory_iterator(root / "src"))
    if (entry.is_directory() && entry.path().filename() != "__pycache__") folders.push_back(entry.path());
  for (const fs::path& folder : folders) {
    const std::string name = fs::relative(folder, root).string() + "/";
    const auto section = map.find(name);
    const std::vector<std::string> files = MappedFiles(folder);
    if (files.empty()) continue;
    ASSERT_NE(section, map.end()) << "docs/architecture.md has no section \"### `" << name << "`\"";
    for (const std::string& file : files)
      EXPECT_TRUE(NamedBy(file, section->second)) << name << file << " is not in the code map";
    for (const std::string& mapped : section->second) {
      bool exists = false;
      for (const std::string& file : files) exists = exists || NamedBy(file, {mapped});
      EXPECT_TRUE(exists) << "the code map names `" << mapped << "` in " << name << ", which holds no such file";
    }
  }
}

// The map's reader on the forms the page uses.
TEST(DocsTest, ReadsTheCodeMapAsItIsWritten) {
  const auto map = CodeMap(
      "### `src/run/`: the run\n| file | what |\n|---|---|\n| `run_session` | the run |\n"
      "| `pacer`, `pace_table` | paces |\n## Other\n| `not_mapped` | x |\n### `web/page/`\n| `*.js` | y |\n"
      "\nAfter the table.\n\n| `not_mapped_either` | z |\n");
  EXPECT_EQ(map.at("src/run/"), (std::vector<std::string>{"run_session", "pacer", "pace_table"}));
  EXPECT_EQ(map.at("web/page/"), (std::vector<std::string>{"*.js"}));
  EXPECT_EQ(map.size(), 2u);
  EXPECT_TRUE(NamedBy("run_session.cpp", {"run_session"}));
  EXPECT_TRUE(NamedBy("lanes_avx2.h", {"lanes_*"}));
  EXPECT_TRUE(NamedBy("CellForm.ui", {"CellForm"}));
  EXPECT_FALSE(NamedBy("run_session_extra.cpp", {"run_session"}));
}
