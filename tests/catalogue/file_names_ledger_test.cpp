// The naming rule of a download run, as a value: tables of tracks, the order
// in which their files end whole or fail, and the names they take and when
// each becomes certain. No thread, no server.
#include "catalogue/file_names_ledger.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvendel {
namespace {

struct Listed {
  std::string id;
  std::optional<std::string> folder;  // nullopt: placed nowhere
  std::string title;
  bool placed = true;  // false: placed only by a kPlace step
  int place = 0;       // in the album
};

// A file found on disk: taken by no track, or owned by the track of owner.
struct Taken {
  std::string folder, name;
  std::string owner = "";
};

enum class Op {
  kWhole,  // the track's file is whole: it waits for its name
  kFail,   // the track ends unsaved
  kPlace,  // the track is placed, late
};
struct Step {
  Op op;
  std::size_t track;
};

struct Named {
  std::string name;  // "" when never saved
  int step = -1;     // the step after which its name was certain, -1 for none
};

// Runs the steps as the run's committing does: after each step, every
// waiting file whose name is certain is put in place under it, in list
// order, and its track ends saved.
std::vector<Named> run_steps(const std::vector<Listed>& listed, const std::vector<Taken>& taken,
                             const std::vector<Step>& steps, const NameTemplate& names = {}) {
  std::vector<Text> ids;
  for (const Listed& t : listed) ids.push_back(t.id);
  FileNamesLedger ledger(ids, names);
  for (const Taken& file : taken) {
    if (file.owner.empty()) {
      ledger.enter_taken(file.folder, file.name);
    } else {
      ledger.enter_owned(file.folder, file.name, file.owner);
    }
  }
  const auto place = [&](std::size_t i) {
    ledger.place(i, listed[i].folder,
                 {.title = listed[i].title, .id = listed[i].id, .place = listed[i].place});
  };
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (listed[i].placed) place(i);
  std::vector<Named> named(listed.size());
  std::vector<bool> waiting(listed.size());
  for (int s = 0; s < static_cast<int>(steps.size()); ++s) {
    const Step& step = steps[static_cast<std::size_t>(s)];
    switch (step.op) {
      case Op::kWhole:
        waiting[step.track] = true;
        break;
      case Op::kFail:
        ledger.end(step.track, false);
        break;
      case Op::kPlace:
        place(step.track);
        break;
    }
    for (bool named_one = true; named_one;) {
      named_one = false;
      for (std::size_t i = ledger.first_unended(); i < listed.size(); ++i) {
        if (!waiting[i]) continue;
        const std::optional<Text> name = ledger.certain_name(i);
        if (!name) continue;
        ledger.claim(i, *name);
        ledger.end(i, true);
        waiting[i] = false;
        named[i] = {*name, s};
        named_one = true;
        break;  // earlier files may have waited for this one
      }
    }
  }
  return named;
}

TEST(FileNamesLedger, NamesDependOnTitlesAndSavedTracksNotOnFinishingOrder) {
  const Listed a{"a", "/m", "t"}, b{"b", "/m", "t"}, c{"c", "/m", "t (2)"}, d{"d", "/m", "t"};
  const struct {
    const char* what;
    std::vector<Listed> list;
    std::vector<Taken> taken;  // entered beforehand
    std::vector<Step> steps;
    std::vector<Named> named;  // in list order
  } rows[] = {
      {"in list order: each name certain at once",
       {a, b, c, d},
       {},
       {{Op::kWhole, 0}, {Op::kWhole, 1}, {Op::kWhole, 2}, {Op::kWhole, 3}},
       {{"t.mp3", 0}, {"t (2).mp3", 1}, {"t (2) (2).mp3", 2}, {"t (3).mp3", 3}}},
      {"the last first: every file waits for the first track",
       {a, b, c, d},
       {},
       {{Op::kWhole, 3}, {Op::kWhole, 2}, {Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"t.mp3", 3}, {"t (2).mp3", 3}, {"t (2) (2).mp3", 3}, {"t (3).mp3", 3}}},
      {"a second name taken first by another title",
       {c, a, b},
       {},
       {{Op::kWhole, 2}, {Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"t (2).mp3", 2}, {"t.mp3", 1}, {"t (3).mp3", 2}}},
      {"a failed track takes no name, and its failure lets the others go",
       {{"m", "/m", "t"}, b, a, d},
       {},
       {{Op::kWhole, 3}, {Op::kWhole, 2}, {Op::kWhole, 1}, {Op::kFail, 0}},
       {{"", -1}, {"t.mp3", 3}, {"t (2).mp3", 3}, {"t (3).mp3", 3}}},
      {"a failure in the middle: the name it would have had goes to the next",
       {a, b, c, d},
       {},
       {{Op::kWhole, 0}, {Op::kFail, 1}, {Op::kWhole, 3}, {Op::kWhole, 2}},
       {{"t.mp3", 0}, {"", -1}, {"t (2).mp3", 3}, {"t (3).mp3", 3}}},
      {"a track listed twice keeps one name",
       {a, a, b},
       {},
       {{Op::kWhole, 2}, {Op::kWhole, 0}, {Op::kWhole, 1}},
       {{"t.mp3", 1}, {"t.mp3", 2}, {"t (2).mp3", 2}}},
      {"another folder stands in no one's way",
       {a, {"e", "/n", "t"}},
       {},
       {{Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"t.mp3", 1}, {"t.mp3", 0}}},
      {"another title that no name of the file can belong to",
       {{"x", "/m", "u"}, a},
       {},
       {{Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"u.mp3", 1}, {"t.mp3", 0}}},
      {"names entered beforehand are taken by no track",
       {a, b},
       {{"/m", "t.mp3"}, {"/m", "t (3).mp3"}, {"/n", "t (2).mp3"}},
       {{Op::kWhole, 0}, {Op::kWhole, 1}},
       {{"t (2).mp3", 0}, {"t (4).mp3", 1}}},
      {"a name owned by a track of the list is that track's only",
       {a, b},
       {{"/m", "t.mp3", "b"}, {"/m", "t (2).mp3", "x"}},
       {{Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"t (3).mp3", 1}, {"t.mp3", 1}}},
      {"a track placed nowhere holds no one back",
       {{"p", std::nullopt, "t"}, a},
       {},
       {{Op::kWhole, 1}},
       {{"", -1}, {"t.mp3", 0}}},
      // Names that differ only in case are one name, as on exFAT, FAT,
      // Windows and macOS.
      {"names that differ only in case",
       {{"i", "/m", "Intro"}, {"j", "/m", "intro"}, {"k", "/m", "INTRO"}},
       {},
       {{Op::kWhole, 2}, {Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"Intro.mp3", 2}, {"intro (2).mp3", 2}, {"INTRO (3).mp3", 2}}},
      {"a file of another track under a name that folds to it",
       {{"i", "/m", "Intro"}},
       {{"/m", "INTRO.mp3", "x"}, {"/m", "intro (2).MP3"}},
       {{Op::kWhole, 0}},
       {{"Intro (3).mp3", 0}}},
      {"a file of the same track under a name that folds to it is its own",
       {{"i", "/m", "Intro"}},
       {{"/m", "INTRO.mp3", "i"}},
       {{Op::kWhole, 0}},
       {{"Intro.mp3", 0}}},
      {"two files of before that fold together: the first listed keeps its name",
       {{"i", "/m", "Intro"}, {"j", "/m", "intro"}},
       {{"/m", "Intro.mp3", "i"}, {"/m", "intro.mp3", "j"}},
       {{Op::kWhole, 1}, {Op::kWhole, 0}},
       {{"Intro.mp3", 1}, {"intro (2).mp3", 1}}},
      {"the same two listed the other way",
       {{"j", "/m", "intro"}, {"i", "/m", "Intro"}},
       {{"/m", "Intro.mp3", "i"}, {"/m", "intro.mp3", "j"}},
       {{Op::kWhole, 0}, {Op::kWhole, 1}},
       {{"intro.mp3", 0}, {"Intro (2).mp3", 1}}},
      {"of two files of before, one of a track not listed",
       {{"j", "/m", "intro"}},
       {{"/m", "Intro.mp3"}, {"/m", "intro.mp3", "j"}},
       {{Op::kWhole, 0}},
       {{"intro (2).mp3", 0}}},
      {"a track not yet placed holds every later name back",
       {{"x", "/m", "u", false}, {"e", "/n", "t"}},
       {},
       {{Op::kWhole, 1}, {Op::kPlace, 0}},
       {{"", -1}, {"t.mp3", 1}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<Named> named = run_steps(r.list, r.taken, r.steps);
    ASSERT_EQ(named.size(), r.named.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(named[i].name, r.named[i].name);
      EXPECT_EQ(named[i].step, r.named[i].step);
    }
  }
}

TEST(FileNamesLedger, NamesByATemplate) {
  const std::vector<Listed> list = {
      {"a", "/m", "t", true, 1}, {"b", "/m", "t", true, 101}, {"c", "/m", "t", true, 101}};
  const std::vector<Named> named = run_steps(list, {{"/m", "001 t.mp3", "a"}},
                                             {{Op::kWhole, 2}, {Op::kWhole, 1}, {Op::kWhole, 0}},
                                             *read_name_template("{n} {title}").name_template);
  const std::vector<std::string> names = {named[0].name, named[1].name, named[2].name};
  EXPECT_EQ(names, (std::vector<std::string>{"001 t.mp3", "101 t.mp3", "101 t (2).mp3"}));
}

// A name claimed by an earlier track holds back a later track that would
// take that very name, and frees the names of its title that it did not
// claim; once the earlier track ends, saved or not, the later name is
// certain.
TEST(FileNamesLedger, AClaimHoldsItsNameOnlyAndEndsWithItsTrack) {
  const struct {
    bool saved;
    const char* later_name;
  } rows[] = {{true, "t (2) (2).mp3"}, {false, "t (2).mp3"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.saved);
    FileNamesLedger ledger({"a", "c", "x"});
    ledger.enter_taken("/m", "t.mp3");
    ledger.place(0, "/m", {.title = "t"});
    ledger.place(1, "/m", {.title = "t (2)"});
    ledger.place(2, "/m", {.title = "t (3)"});
    // a may still take "t (2).mp3" or "t (3).mp3".
    EXPECT_EQ(ledger.certain_name(1), std::nullopt);
    EXPECT_EQ(ledger.certain_name(2), std::nullopt);
    ledger.claim(0, *ledger.certain_name(0));  // "t (2).mp3"
    EXPECT_EQ(ledger.certain_name(1), std::nullopt);
    EXPECT_EQ(ledger.certain_name(2), Text("t (3).mp3"));
    ledger.end(0, r.saved);
    EXPECT_EQ(ledger.certain_name(1), Text(r.later_name));
    EXPECT_EQ(ledger.certain_name(0), std::nullopt);  // ended: no name to give any more
  }
}

// A track listed twice: what the other copy claimed (the name's case aside)
// is the track's own, before and after that copy ends; another id's claim,
// another folder or a copy that claimed nothing is not.
TEST(FileNamesLedger, WhatACopyOfTheSameTrackClaimedIsItsOwn) {
  FileNamesLedger ledger({"a", "a", "b", "a"});
  ledger.place(0, "/m", {.title = "Intro"});
  ledger.place(1, "/m", {.title = "Intro"});
  ledger.place(2, "/m", {.title = "Intro"});
  ledger.place(3, "/n", {.title = "Intro"});
  EXPECT_FALSE(ledger.claimed_by_its_id(1, "Intro.mp3"));  // nothing claimed yet
  ledger.claim(0, "Intro.mp3");
  ledger.claim(2, "Intro (2).mp3");
  EXPECT_TRUE(ledger.claimed_by_its_id(1, "intro.MP3"));
  EXPECT_FALSE(ledger.claimed_by_its_id(0, "Intro.mp3"));      // its own claim is no copy's
  EXPECT_FALSE(ledger.claimed_by_its_id(1, "Intro (2).mp3"));  // b's
  EXPECT_FALSE(ledger.claimed_by_its_id(3, "Intro.mp3"));      // another folder
  ledger.end(0, true);
  EXPECT_TRUE(ledger.claimed_by_its_id(1, "Intro.mp3"));
}

}  // namespace
}  // namespace orvendel
