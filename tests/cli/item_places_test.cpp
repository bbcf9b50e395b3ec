/*
 * Checks ItemPlaces. It parses lists of track places such as "5,7,9-12" or "200-", tells which
 * places a list holds and whether any of them lies within an album's track count, and gives the
 * pages of 100 that hold them. A second table checks that each malformed list is refused with a
 * message naming the bad piece.
 */
#include "cli/item_places.h"

#include <gtest/gtest.h>

namespace orvendel::cli {
namespace {

TEST(ItemPlaces, PlacesAndThePagesThatHoldThem) {
  const struct {
    std::string places;
    int count;  // the album's tracks: 250 on three pages
    std::vector<int> in, out;
    bool any;
    std::vector<int> pages;
  } rows[] = {
      {"1-100", 250, {1, 100}, {101, 0}, true, {1}},
      {"5,7,9-12", 250, {5, 7, 9, 12}, {6, 8, 13}, true, {1}},
      {"200-", 250, {200, 250, 251}, {199}, true, {2, 3}},
      {" 101 , 250 ", 250, {101, 250}, {102}, true, {2, 3}},
      {"99-101", 250, {99, 100, 101}, {102}, true, {1, 2}},
      {"300-", 250, {300}, {250}, false, {}},
      {"1-5", 0, {1}, {6}, false, {}},
      {"2147483647", 250, {2147483647}, {1}, false, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.places);
    // Parsing does not depend on the track count: "300-" and "2147483647" parse, but choose
    // nothing in an album of 250.
    const std::optional<ItemPlaces> chosen = ItemPlaces::parse(r.places);
    ASSERT_TRUE(chosen);
    for (int place : r.in) EXPECT_TRUE(chosen->contains(place)) << place;
    for (int place : r.out) EXPECT_FALSE(chosen->contains(place)) << place;
    EXPECT_EQ(chosen->chooses_any(r.count), r.any);
    // With 100 places a page, "99-101" touches pages 1 and 2, and "200-" over 250 tracks reaches
    // page 3. The last argument caps how many pages are given, as the two-billion case after the
    // loop shows.
    EXPECT_EQ(chosen->pages(r.count, 100, 10000), r.pages);
  }
  // An album that claims two billion tracks is read up to its capped pages.
  EXPECT_EQ(ItemPlaces::parse("1-")->pages(2147483647, 100, 10000).size(), 10000u);
}

TEST(ItemPlaces, MalformedPlacesSayWhatIsWrong) {
  const struct {
    std::string places, error;
  } rows[] = {
      {"", "\"\" is not a place (a number from 1) nor a range"},
      {"3,", "\"\" is not a place (a number from 1) nor a range"},
      {"a", "\"a\" is not a place (a number from 1) nor a range"},
      {"0", "\"0\" is not a place (a number from 1) nor a range"},
      {"-5", "\"-5\" is not a range such as 1-100 or 200-"},
      {"1-2-3", "\"1-2-3\" is not a range such as 1-100 or 200-"},
      {"9-3", "\"9-3\" runs backwards"},
      {"2147483648", "\"2147483648\" is not a place (a number from 1) nor a range"},
  };
  for (const auto& r : rows) {
    std::string error;
    // A failed parse returns nothing and fills the error. "3," leaves an empty piece, reported as
    // "". 2147483648 is one past the largest int, so it is refused like any other non-number.
    EXPECT_FALSE(ItemPlaces::parse(r.places, &error)) << r.places;
    EXPECT_EQ(error, r.error) << r.places;
  }
}

}  // namespace
}  // namespace orvendel::cli
