// Reads every include under src/ and checks it against the tier table in cmake/tiers.txt and the
// links each folder's CMakeLists.txt declares: a folder includes only folders of a lower tier
// that its target links (directly or through its links) and folders of its own tier that it
// links directly (the feature graph), the declared links run in no cycle and never upwards, the
// features (a top folder with its model and screens together) use each other in no cycle either,
// only ui folders and the host include Qt Widgets, and only the host links the cloud server.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a picture of the source tree from two kinds of text, the tier table with the declared
// links and the include lines, and turns each mismatch into one readable line. The links are
// resolved first, into direct and transitive sets, because the check of each include looks its
// folder up in them. Uses that pass are also gathered per feature, and the cycles among those are
// searched once every file is read. The checker takes the source folder, tiers and widget headers
// as arguments, so the same code runs on the real tree and on small trees written to temporary
// folders, where the tests compare the whole ordered list.
struct Tier {
  int level = 0;
  std::string folder; // under src/, e.g. "canvas/model"
};

// Reads one tier a line, a number and then a folder; further words on the line are ignored. Blank
// lines, lines starting with # and lines that do not parse are skipped without a report, and a
// file that cannot be opened gives an empty table, which the test on the real tree rules out
// before going on.
std::vector<Tier> readTiers(const fs::path &file) {
  std::vector<Tier> tiers;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    Tier tier;
    if (line.empty() || line[0] == '#' || !(std::istringstream(line) >> tier.level >> tier.folder))
      continue;
    tiers.push_back(tier);
  }
  return tiers;
}

// Every header of the Qt Widgets modules that Qt Gui or Qt Core does not also ship.
std::set<std::string> widgetsHeaders(const fs::path &qtInclude) {
  // Names shipped by Core or Gui are collected first, so that a header found in both places, such
  // as QAction, is not held against a folder that may use Qt Gui. These two modules must exist:
  // the directory iterator throws when one is missing.
  std::set<std::string> others;
  for (const char *module : {"QtCore", "QtGui"}) {
    for (const auto &entry : fs::directory_iterator(qtInclude / module))
      others.insert(entry.path().filename().string());
  }
  std::set<std::string> headers;
  for (const char *module : {"QtWidgets", "QtSvgWidgets", "QtOpenGLWidgets"}) {
    // A Widgets module that is not installed is passed over instead of ending the run with an
    // exception.
    if (!fs::exists(qtInclude / module))
      continue;
    for (const auto &entry : fs::directory_iterator(qtInclude / module)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && !others.contains(name))
        headers.insert(name);
    }
  }
  return headers;
}

// The table's folder that holds `path` (relative to src/), the deepest when several do.
const Tier *tierOf(const std::vector<Tier> &tiers, const std::string &path) {
  // The slash added to the folder keeps "app/model" from claiming "app/models/x.h". The result
  // points into `tiers`, so it lasts only as long as that vector is unchanged, and callers compare
  // such pointers to tell whether two paths share a folder. If a folder is listed twice, its first
  // line wins.
  const Tier *found = nullptr;
  for (const Tier &tier : tiers) {
    if (path.starts_with(tier.folder + "/") &&
        (!found || tier.folder.size() > found->folder.size()))
      found = &tier;
  }
  return found;
}

// The suffix includes the slash, so "canvas/ui" counts but a top folder named just "ui" would not.
bool usesWidgets(const Tier &tier) { return tier.folder == "host" || tier.folder.ends_with("/ui"); }

// A path that names its module, such as QtWidgets/QFrame, is recognised by its form even when the
// set lacks the header; a bare name such as QLabel is recognised only through the set. The empty
// alternative in the pattern stands for plain QtWidgets.
bool isWidgetsHeader(const std::set<std::string> &headers, const std::string &include) {
  static const std::regex modulePath("^Qt(|Svg|OpenGL)Widgets/.*");
  return std::regex_match(include, modulePath) || headers.contains(include);
}

// Maps a folder to its CMake target, "canvas/model" to "tavrin_canvas_model". Links are compared
// by these names, so a folder whose target is named otherwise would look unlinked.
std::string targetOf(const std::string &folder) {
  std::string name = "tavrin_" + folder;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// The tavrin_ targets that `tavrin_library(...)` in `cmakeLists` names after DEPS.
std::set<std::string> declaredLinks(const fs::path &cmakeLists) {
  std::ifstream in(cmakeLists);
  std::string text;
  // Comments are cut off before the call is searched, so a target that is commented out does not
  // count as linked, and a parenthesis in a comment cannot end the argument list early. A line
  // without # is kept whole, since substr accepts npos as a length.
  for (std::string line; std::getline(in, line);)
    text += line.substr(0, line.find('#')) + "\n";
  // Only the first call in the file is read, up to the first closing parenthesis. A file without
  // the call, or one that cannot be read, declares no links.
  const std::size_t call = text.find("tavrin_library(");
  if (call == std::string::npos)
    return {};
  const std::size_t open = call + std::string("tavrin_library(").size();
  std::istringstream args(text.substr(open, text.find(')', open) - open));
  std::set<std::string> links;
  bool inDeps = false;
  for (std::string word; args >> word;) {
    // DEPS opens the list and PRECOMPILE closes it; no other word does. "DEPS tavrin_support
    // Qt6::Core PRECOMPILE <vector>" therefore yields just tavrin_support, as Qt6::Core lacks the
    // prefix.
    if (word == "DEPS" || word == "PRECOMPILE")
      inDeps = word == "DEPS";
    else if (inDeps && word.starts_with("tavrin_"))
      links.insert(word);
  }
  return links;
}

// The tavrin_ targets each folder's target links, directly and also through its links, by folder.
struct Links {
  // Both maps are keyed by folder but hold target names, so a lookup passes the including folder
  // as it stands and the included one through targetOf.
  std::map<std::string, std::set<std::string>> direct;
  std::map<std::string, std::set<std::string>> reached;
  std::vector<std::string> violations;
};

// Works in two passes: the first reads every folder's own links and reports missing files, the
// cloud server and upward links; the second follows the links. They cannot be merged, because a
// folder may link one that stands later in the table.
Links readLinks(const fs::path &src, const std::vector<Tier> &tiers) {
  Links links;
  std::map<std::string, std::set<std::string>> direct; // by target name
  for (const Tier &tier : tiers) {
    const fs::path file = src / tier.folder / "CMakeLists.txt";
    const std::string where = "src/" + tier.folder + "/CMakeLists.txt";
    // The table may run ahead of the tree. Such a folder is not reported, and the second pass
    // still gives it empty entries.
    if (!fs::exists(src / tier.folder))
      continue; // a folder not written yet
    if (!fs::exists(file)) {
      links.violations.push_back(where + ": missing; it declares the target's links");
      continue;
    }
    direct[targetOf(tier.folder)] = declaredLinks(file);
    if (tier.folder != "host" && direct[targetOf(tier.folder)].contains("tavrin_cloud_server"))
      links.violations.push_back(where + ": links tavrin_cloud_server, which only the host links");
    // Only links to folders in the table can be judged by tier; other tavrin_ names pass this
    // loop. An upward link is reported but stays in the set, so the second pass follows it too.
    for (const Tier &other : tiers) {
      if (other.level > tier.level &&
          direct[targetOf(tier.folder)].contains(targetOf(other.folder)))
        links.violations.push_back(where + ": links " + targetOf(other.folder) + " of tier " +
                                   std::to_string(other.level) + ", but " + tier.folder +
                                   " is tier " + std::to_string(tier.level));
    }
  }
  for (const Tier &tier : tiers) {
    const std::string own = targetOf(tier.folder);
    // Each tier gets an entry in both maps here, even one without a folder or a CMakeLists.txt.
    // The later lookups with at() depend on that, as at() throws for an absent key.
    links.direct[tier.folder] = direct[own];
    std::set<std::string> &reached = links.reached[tier.folder];
    // The walk starts from the links and not from the folder's own target, so finding that target
    // among the reached ones proves a cycle.
    std::vector<std::string> pending(direct[own].begin(), direct[own].end());
    while (!pending.empty()) {
      const std::string next = pending.back();
      pending.pop_back();
      // A target's links are queued only the first time it is reached, which is what ends the walk
      // when links run in a circle. A target outside the table has no links of its own here.
      if (reached.insert(next).second)
        pending.insert(pending.end(), direct[next].begin(), direct[next].end());
    }
    if (reached.contains(own))
      links.violations.push_back("src/" + tier.folder + "/CMakeLists.txt: its links lead back to " +
                                 own + " (a cycle)");
  }
  return links;
}

// The feature (or shell part) a folder belongs to: its top folder, "canvas" of "canvas/ui".
std::string featureOf(const std::string &folder) { return folder.substr(0, folder.find('/')); }

// Where one feature first uses another: an include, else a declared link.
struct FeatureUses {
  // Keys are pairs of user and used feature, values the place to report. The maps are ordered,
  // which also fixes the order of the reported cycles.
  std::map<std::pair<std::string, std::string>, std::string> byInclude;
  std::map<std::pair<std::string, std::string>, std::string> byLink;

  // Uses inside one feature, such as canvas/ui using canvas/model, are dropped, since they would
  // count as a cycle of one. As emplace leaves an existing entry alone, the first place added for
  // a pair is the one reported.
  void add(const std::string &from, const std::string &to, const std::string &where, bool include) {
    if (from != to)
      (include ? byInclude : byLink).emplace(std::pair(from, to), where);
  }
  // One line for each use that some chain of uses leads back from.
  std::vector<std::string> cycles() const {
    std::map<std::string, std::set<std::string>> next;
    // Starts from the links and lets includes overwrite them, so a pair known from both is
    // reported at the include, the more exact place.
    std::map<std::pair<std::string, std::string>, std::string> where = byLink;
    for (const auto &[use, at] : byInclude)
      where[use] = at;
    for (const auto &[use, at] : where)
      next[use.first].insert(use.second);
    std::vector<std::string> lines;
    for (const auto &[use, at] : where) {
      // Searches from the used feature for a way back to the user. Only uses that lie on a cycle
      // are reported: if alpha uses gamma, and gamma and delta use each other, alpha's use gives
      // no line because nothing leads back to alpha.
      std::set<std::string> reached;
      std::vector<std::string> pending{use.second};
      while (!pending.empty() && !reached.contains(use.first)) {
        const std::string feature = pending.back();
        pending.pop_back();
        if (reached.insert(feature).second)
          pending.insert(pending.end(), next[feature].begin(), next[feature].end());
      }
      if (reached.contains(use.first))
        lines.push_back(at + ": " + use.first + " uses " + use.second + ", which leads back to " +
                        use.first + " (a cycle of features)");
    }
    return lines;
  }
};

// One line per declared link or include that breaks the tiers: "src/<file>:<line>: <what is
// wrong>".
std::vector<std::string> layeringViolations(const fs::path &src, const std::vector<Tier> &tiers,
                                            const std::set<std::string> &widgets) {
  // Allows blanks around the #, as in "  #  include". The first group is the opening bracket or
  // quote, which decides the kind of check, and the second is the path.
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  const Links links = readLinks(src, tiers);
  std::vector<std::string> violations = links.violations;
  FeatureUses features;
  // Declared links count as feature uses even when no file includes anything through them. Upward
  // links are left out here, as readLinks has already reported them.
  for (const Tier &tier : tiers) {
    for (const Tier &other : tiers) {
      if (other.level <= tier.level &&
          links.direct.at(tier.folder).contains(targetOf(other.folder)))
        features.add(featureOf(tier.folder), featureOf(other.folder),
                     "src/" + tier.folder + "/CMakeLists.txt", false);
    }
  }
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    const fs::path ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
      files.push_back(entry.path());
  }
  // Directory iteration has no specified order. Sorting makes the report repeatable and settles
  // which include counts as the first use of a feature.
  std::sort(files.begin(), files.end());
  for (const fs::path &file : files) {
    // The generic form has forward slashes on every platform, matching the folders in the table.
    const std::string name = fs::relative(file, src).generic_string();
    const std::string where = "src/" + name;
    const Tier *own = tierOf(tiers, name);
    // Without a tier there is nothing to compare with, so the file gets this one line and its
    // includes are not read.
    if (!own) {
      violations.push_back(where + ": its folder has no line in cmake/tiers.txt");
      continue;
    }
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include))
        continue;
      const std::string target = match[2];
      const std::string at = where + ":" + std::to_string(number) + ": ";
      // Includes in angle brackets are checked only against the Widgets rule and never reach the
      // tier checks below.
      if (match[1] == "<") {
        if (!usesWidgets(*own) && isWidgetsHeader(widgets, target))
          violations.push_back(at + "includes Qt Widgets <" + target + ">, but " + own->folder +
                               " is not a ui folder");
        continue;
      }
      if (target.starts_with("./") || target.starts_with("../")) {
        // Tiers are read from paths under src/, so a path from the file's own folder could hide
        // an upward include.
        violations.push_back(at + "includes \"" + target +
                             "\" by a relative path; name it from src/");
        continue;
      }
      // A name without a slash, or one whose first folder does not exist under src/, is taken as
      // coming from elsewhere and ignored. The included file itself need not exist.
      const std::string top = target.substr(0, target.find('/'));
      if (top == target || !fs::is_directory(src / top))
        continue; // not a path into src/
      // The order of these branches matters. Height is judged first; then a folder of the same
      // tier must be linked directly, while a lower one may be reached through other links. Only
      // an include that passes them all is recorded as a feature use, so a forbidden include is
      // reported once and does not also produce cycle lines.
      const Tier *included = tierOf(tiers, target);
      if (!included)
        violations.push_back(at + "includes \"" + target +
                             "\", whose folder has no line in cmake/tiers.txt");
      else if (included->level > own->level)
        violations.push_back(at + "includes \"" + target + "\" of " + included->folder + " (tier " +
                             std::to_string(included->level) + "), but " + own->folder +
                             " is tier " + std::to_string(own->level));
      else if (included != own && included->level == own->level &&
               !links.direct.at(own->folder).contains(targetOf(included->folder)))
        violations.push_back(at + "includes \"" + target + "\" of " + included->folder +
                             " (same tier), but src/" + own->folder +
                             "/CMakeLists.txt does not declare " + targetOf(included->folder));
      else if (included != own &&
               !links.reached.at(own->folder).contains(targetOf(included->folder)))
        violations.push_back(at + "includes \"" + target + "\" of " + included->folder + ", but " +
                             targetOf(own->folder) + " does not link " +
                             targetOf(included->folder));
      else
        features.add(featureOf(own->folder), featureOf(included->folder),
                     where + ":" + std::to_string(number), true);
    }
  }
  // Cycles come last because they need the uses from all files, so the report runs from links to
  // includes to features.
  const std::vector<std::string> cycles = features.cycles();
  violations.insert(violations.end(), cycles.begin(), cycles.end());
  return violations;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

const fs::path kRoot = TAVRIN_SOURCE_DIR;
const fs::path kQtInclude = TAVRIN_QT_INCLUDE_DIR;

TEST(Layering, EveryIncludeUnderSrcRespectsTheTiers) {
  const std::vector<Tier> tiers = readTiers(kRoot / "cmake/tiers.txt");
  // These three checks guard the inputs. With an empty set of widget headers, for example, a bare
  // <QLabel> in a model folder would pass unnoticed.
  ASSERT_FALSE(tiers.empty());
  const std::set<std::string> widgets = widgetsHeaders(kQtInclude);
  ASSERT_TRUE(widgets.contains("QWidget"));
  ASSERT_FALSE(widgets.contains("QAction")); // Qt Gui's, also shipped with Qt Widgets

  const std::vector<std::string> violations = layeringViolations(kRoot / "src", tiers, widgets);
  EXPECT_TRUE(violations.empty()) << joined(violations);
}

// A writer of files under `src` that makes their folders.
auto writerUnder(const fs::path &src) {
  // The path is captured by value, so the writer does not depend on its argument's lifetime. The
  // stream is a temporary, so the file is flushed and closed when the statement ends and can be
  // read right after.
  return [src](const std::string &name, const std::string &text) {
    fs::create_directories((src / name).parent_path());
    std::ofstream(src / name) << text;
  };
}

TEST(Layering, ReportsEveryKindOfBreakWithFileAndLine) {
  QTemporaryDir dir;
  const fs::path src = dir.filePath("src").toStdString();
  // "unwritten" gets no folder and must stay silent, while "geometry" gets a header but no
  // CMakeLists.txt and must be reported.
  const std::vector<Tier> tiers{{0, "support"},  {1, "domain"},    {1, "cloud_server"},
                                {1, "geometry"}, {1, "unwritten"}, {2, "app/model"},
                                {3, "app/ui"}};
  const auto write = writerUnder(src);
  write("support/CMakeLists.txt", "tavrin_library(support DEPS Qt6::Core)\n");
  write("domain/CMakeLists.txt", "tavrin_library(domain DEPS tavrin_support Qt6::Core)\n");
  write("cloud_server/CMakeLists.txt", "tavrin_library(cloud_server DEPS tavrin_support)\n");
  // Names tavrin_domain in a comment and after PRECOMPILE, where neither may count as a link; the
  // expected line for d.h:4 depends on that. Its include of support/a.h passes, because the cloud
  // server's target links support.
  write("app/model/CMakeLists.txt",
        "tavrin_library(app_model DEPS tavrin_cloud_server # tavrin_domain\n"
        "               Qt6::Core PRECOMPILE <tavrin_domain>)\n");
  write("app/ui/CMakeLists.txt", "tavrin_library(app_ui DEPS tavrin_app_model Qt6::Widgets)\n");
  write("geometry/g.h", "#pragma once\n");
  write("support/a.h", "#pragma once\n#include <QString>\n");
  write("domain/b.h", "#include \"support/a.h\"\n#include \"domain/c.h\"\n"
                      "  #  include \"app/model/d.h\"\n#include <QLabel>\n"
                      "#include \"../app/model/d.h\"\n#include \"./c.h\"\n");
  write("app/model/d.h", "#include \"app/ui/e.h\"\n#include <QtWidgets/QFrame>\n"
                         "#include \"support/a.h\"\n#include \"domain/c.h\"\n");
  // The include of cloud_server/s.h passes although app/ui does not name that target: it is
  // reached through tavrin_app_model. "app/x.h" fails because app exists under src/ but the table
  // lists only its subfolders.
  write("app/ui/e.h", "#include \"app/model/d.h\"\n#include <QWidget>\n#include \"app/x.h\"\n"
                      "#include \"cloud_server/s.h\"\n");
  write("loose/f.h", "#include <QWidget>\n");

  // The comparison covers order as well: links in table order, then files in path order. QFrame is
  // not in the set given here, so its line shows that the module path alone is enough.
  EXPECT_EQ(layeringViolations(src, tiers, {"QLabel", "QWidget"}),
            (std::vector<std::string>{
                "src/geometry/CMakeLists.txt: missing; it declares the target's links",
                "src/app/model/CMakeLists.txt: links tavrin_cloud_server, which only the host "
                "links",
                "src/app/model/d.h:1: includes \"app/ui/e.h\" of app/ui (tier 3), but app/model "
                "is tier 2",
                "src/app/model/d.h:2: includes Qt Widgets <QtWidgets/QFrame>, but app/model is "
                "not a ui folder",
                "src/app/model/d.h:4: includes \"domain/c.h\" of domain, but tavrin_app_model "
                "does not link tavrin_domain",
                "src/app/ui/e.h:3: includes \"app/x.h\", whose folder has no line in "
                "cmake/tiers.txt",
                "src/domain/b.h:3: includes \"app/model/d.h\" of app/model (tier 2), but domain "
                "is tier 1",
                "src/domain/b.h:4: includes Qt Widgets <QLabel>, but domain is not a ui folder",
                "src/domain/b.h:5: includes \"../app/model/d.h\" by a relative path; name it "
                "from src/",
                "src/domain/b.h:6: includes \"./c.h\" by a relative path; name it from src/",
                "src/loose/f.h: its folder has no line in cmake/tiers.txt",
            }));
}

TEST(Layering, FeaturesOfOneTierIncludeOnlyWhatTheyDeclareAndNeverInACycle) {
  QTemporaryDir dir;
  const fs::path src = dir.filePath("src").toStdString();
  const std::vector<Tier> tiers{{0, "support"},     {1, "alpha/model"}, {1, "beta/model"},
                                {1, "gamma/model"}, {1, "delta/model"}, {2, "shared/ui"},
                                {3, "alpha/ui"},    {3, "beta/ui"}};
  const auto write = writerUnder(src);
  write("support/CMakeLists.txt", "tavrin_library(support DEPS Qt6::Core)\n");
  write("alpha/model/CMakeLists.txt", "tavrin_library(alpha_model DEPS tavrin_support)\n");
  write("beta/model/CMakeLists.txt",
        "tavrin_library(beta_model DEPS tavrin_alpha_model tavrin_support)\n");
  // One declaration breaks two rules: shared/ui lies in a higher tier, and delta links back to
  // gamma.
  write("gamma/model/CMakeLists.txt",
        "tavrin_library(gamma_model DEPS tavrin_delta_model tavrin_shared_ui)\n");
  write("delta/model/CMakeLists.txt", "tavrin_library(delta_model DEPS tavrin_gamma_model)\n");
  write("shared/ui/CMakeLists.txt", "tavrin_library(shared_ui DEPS tavrin_support)\n");
  write("alpha/ui/CMakeLists.txt",
        "tavrin_library(alpha_ui DEPS tavrin_alpha_model tavrin_shared_ui Qt6::Widgets)\n");
  write("beta/ui/CMakeLists.txt",
        "tavrin_library(beta_ui DEPS tavrin_alpha_ui tavrin_beta_model Qt6::Widgets)\n");
  // Declared uses, directly or (for a lower tier) through a link, pass.
  write("beta/model/b.h", "#include \"alpha/model/a.h\"\n#include \"support/s.h\"\n");
  // Links only alpha/ui and beta/model directly. alpha/ui is of the same tier and so has to be
  // declared, while alpha/model and shared/ui are lower and reached through links.
  write("beta/ui/e.h", "#include \"alpha/ui/d.h\"\n#include \"alpha/model/a.h\"\n"
                       "#include \"shared/ui/w.h\"\n");
  // Uses across features that their folders do not declare fail where they are written.
  write("alpha/model/a.h", "#pragma once\n#include \"beta/model/b.h\"\n");
  write("alpha/model/c.cpp", "#include \"gamma/model/g.h\"\n");
  write("alpha/ui/d.h", "#include \"beta/ui/e.h\"\n");

  // alpha and beta include each other, yet no cycle is expected for them, since alpha's undeclared
  // includes were rejected and not recorded. The link cycles follow the table, gamma before delta,
  // but the feature cycles follow the names, delta before gamma.
  EXPECT_EQ(layeringViolations(src, tiers, {"QWidget"}),
            (std::vector<std::string>{
                "src/gamma/model/CMakeLists.txt: links tavrin_shared_ui of tier 2, but "
                "gamma/model is tier 1",
                "src/gamma/model/CMakeLists.txt: its links lead back to tavrin_gamma_model (a "
                "cycle)",
                "src/delta/model/CMakeLists.txt: its links lead back to tavrin_delta_model (a "
                "cycle)",
                "src/alpha/model/a.h:2: includes \"beta/model/b.h\" of beta/model (same tier), "
                "but src/alpha/model/CMakeLists.txt does not declare tavrin_beta_model",
                "src/alpha/model/c.cpp:1: includes \"gamma/model/g.h\" of gamma/model (same "
                "tier), but src/alpha/model/CMakeLists.txt does not declare tavrin_gamma_model",
                "src/alpha/ui/d.h:1: includes \"beta/ui/e.h\" of beta/ui (same tier), but "
                "src/alpha/ui/CMakeLists.txt does not declare tavrin_beta_ui",
                "src/delta/model/CMakeLists.txt: delta uses gamma, which leads back to delta (a "
                "cycle of features)",
                "src/gamma/model/CMakeLists.txt: gamma uses delta, which leads back to gamma (a "
                "cycle of features)",
            }));
}

// A feature's model and screens count as one: screens that use another feature whose model uses
// theirs close a cycle, though no library's links run in one.
TEST(Layering, FeaturesCountingModelAndScreensTogetherUseEachOtherInNoCycle) {
  const std::vector<Tier> tiers{{0, "support"},   {1, "alpha/model"}, {1, "beta/model"},
                                {2, "shared/ui"}, {3, "alpha/ui"},    {3, "beta/ui"}};
  // Only alpha's screens vary. In each case beta's model includes alpha's, so any use of beta by
  // alpha's screens closes the cycle, whether it goes to beta's model or its screens. In the last
  // case alpha's use is known only from the link and is reported at its CMakeLists.txt, while
  // beta's is reported at the include.
  const struct {
    const char *what;
    std::string alphaUiLinks; // besides its own model and the shared widgets
    std::string alphaUiFile;  // src/alpha/ui/d.cpp
    std::vector<std::string> expected;
  } cases[] = {
      {"the screens use the shared widgets only", "", "#include \"shared/ui/w.h\"\n", {}},
      {"the screens use the model of a feature that uses theirs",
       "tavrin_beta_model",
       "#include \"shared/ui/w.h\"\n#include \"beta/model/b.h\"\n",
       {"src/alpha/ui/d.cpp:2: alpha uses beta, which leads back to alpha (a cycle of features)",
        "src/beta/model/b.h:1: beta uses alpha, which leads back to beta (a cycle of features)"}},
      {"the screens use the screens of a feature whose model uses theirs",
       "tavrin_beta_ui",
       "#include \"beta/ui/e.h\"\n",
       {"src/alpha/ui/d.cpp:1: alpha uses beta, which leads back to alpha (a cycle of features)",
        "src/beta/model/b.h:1: beta uses alpha, which leads back to beta (a cycle of features)"}},
      {"the screens declare such a link without an include",
       "tavrin_beta_model",
       "",
       {"src/alpha/ui/CMakeLists.txt: alpha uses beta, which leads back to alpha (a cycle of "
        "features)",
        "src/beta/model/b.h:1: beta uses alpha, which leads back to beta (a cycle of features)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no file of an earlier one can affect the result.
    QTemporaryDir dir;
    const fs::path src = dir.filePath("src").toStdString();
    const auto write = writerUnder(src);
    write("support/CMakeLists.txt", "tavrin_library(support DEPS Qt6::Core)\n");
    write("alpha/model/CMakeLists.txt", "tavrin_library(alpha_model DEPS tavrin_support)\n");
    write("beta/model/CMakeLists.txt",
          "tavrin_library(beta_model DEPS tavrin_alpha_model tavrin_support)\n");
    write("shared/ui/CMakeLists.txt", "tavrin_library(shared_ui DEPS tavrin_support)\n");
    // When the extra link is empty, two blanks are left in a row, which the word-by-word reading
    // of the arguments skips.
    write("alpha/ui/CMakeLists.txt", "tavrin_library(alpha_ui DEPS tavrin_alpha_model " +
                                         c.alphaUiLinks + " tavrin_shared_ui Qt6::Widgets)\n");
    write("beta/ui/CMakeLists.txt",
          "tavrin_library(beta_ui DEPS tavrin_beta_model tavrin_shared_ui Qt6::Widgets)\n");
    write("beta/model/b.h", "#include \"alpha/model/a.h\"\n");
    write("beta/ui/e.h", "#include \"beta/model/b.h\"\n#include \"shared/ui/w.h\"\n");
    write("alpha/ui/d.cpp", c.alphaUiFile);

    EXPECT_EQ(layeringViolations(src, tiers, {"QWidget"}), c.expected);
  }
}

} // namespace
