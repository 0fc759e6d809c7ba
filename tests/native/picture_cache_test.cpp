// The screen pictures kept: by the file as it is and the box, within their bytes, the least
// recently used going first, and a picture under way waited for rather than made twice.
#include "shell/services/picture_cache.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using shell::PictureCache;
using shell::PictureKey;

PictureKey key_of(const std::string& path, int width = 1200) {
  return PictureKey{path, 1, 100, 5000, 1700000000000000000, width, 800};
}

// A picture of `size` bytes, counting its makings.
std::function<app_lib::ScreenPicture()> maker(size_t size, int& made) {
  return [size, &made] {
    ++made;
    app_lib::ScreenPicture picture;
    picture.bytes.assign(size, uint8_t(made));
    picture.mime = "image/jpeg";
    return picture;
  };
}

TEST(PictureCache, KeepsAPictureByTheFileAsItIsAndTheBox) {
  PictureCache cache(1 << 20);
  int made = 0;
  const PictureKey key = key_of("/photos/a.jpg");
  bool kept = true;
  cache.find_or_make(key, maker(1000, made), &kept);
  EXPECT_FALSE(kept);
  cache.find_or_make(key, maker(1000, made), &kept);
  EXPECT_TRUE(kept);
  EXPECT_EQ(made, 1);
  // Each of these is another picture: another path, file, size, time or box.
  struct Change {
    const char* what;
    void (*apply)(PictureKey&);
  };
  const Change changes[] = {
      {"path", [](PictureKey& k) { k.path = "/photos/b.jpg"; }},
      {"device", [](PictureKey& k) { k.device = 2; }},
      {"inode (replaced)", [](PictureKey& k) { k.inode = 101; }},
      {"size", [](PictureKey& k) { k.size = 5001; }},
      {"modification time", [](PictureKey& k) { k.modified_ns += 1; }},
      {"box width", [](PictureKey& k) { k.width = 1201; }},
      {"box height", [](PictureKey& k) { k.height = 801; }},
  };
  for (const Change& change : changes) {
    PictureKey other = key;
    change.apply(other);
    EXPECT_FALSE(cache.holds(other)) << change.what;
    const int before = made;
    cache.find_or_make(other, maker(1000, made), &kept);
    EXPECT_FALSE(kept) << change.what;
    EXPECT_EQ(made, before + 1) << change.what;
  }
}

TEST(PictureCache, StaysWithinItsBytesDroppingTheLeastRecentlyUsed) {
  PictureCache cache(4000);
  int made = 0;
  for (const char* path : {"/a", "/b", "/c", "/d"}) cache.find_or_make(key_of(path), maker(1000, made));
  EXPECT_EQ(cache.bytes(), 4000u);
  cache.find_or_make(key_of("/a"), maker(1000, made));  // used again: now the most recent
  cache.find_or_make(key_of("/e"), maker(1000, made));  // pushes out the least recently used
  EXPECT_TRUE(cache.holds(key_of("/a")));
  EXPECT_FALSE(cache.holds(key_of("/b")));
  for (const char* path : {"/c", "/d", "/e"}) EXPECT_TRUE(cache.holds(key_of(path))) << path;
  EXPECT_EQ(cache.bytes(), 4000u);
  // One of more than a quarter of the bound (the whole picture of a zoom) is answered, and kept
  // out so that it pushes out nothing.
  const auto whole = cache.find_or_make(key_of("/f"), maker(1001, made));
  EXPECT_EQ(whole->bytes.size(), 1001u);
  EXPECT_FALSE(cache.holds(key_of("/f")));
  EXPECT_EQ(cache.bytes(), 4000u);
}

TEST(PictureCache, APictureUnderWayIsWaitedForNotMadeTwice) {
  PictureCache cache(1 << 20);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> made{0};
  const PictureKey key = key_of("/photos/a.jpg");
  auto slow = [&] {
    ++made;
    started.set_value();
    released.wait();
    app_lib::ScreenPicture picture;
    picture.bytes.assign(10, 7);
    return picture;
  };
  auto first = std::async(std::launch::async, [&] { return cache.find_or_make(key, slow); });
  started.get_future().wait();
  bool kept = false;
  auto second = std::async(std::launch::async, [&] {
    return cache.find_or_make(
        key, [&]() -> app_lib::ScreenPicture { throw std::logic_error("made twice"); }, &kept);
  });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_TRUE(kept);
  EXPECT_EQ(made.load(), 1);
}

TEST(PictureCache, AFailureReachesItsWaitersAndKeepsNothing) {
  PictureCache cache(1 << 20);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  const PictureKey key = key_of("/photos/broken.jpg");
  auto failing = [&]() -> app_lib::ScreenPicture {
    started.set_value();
    released.wait();
    throw std::runtime_error("cannot decode the image");
  };
  auto first = std::async(std::launch::async, [&] { return cache.find_or_make(key, failing); });
  started.get_future().wait();
  auto second = std::async(std::launch::async, [&] {
    return cache.find_or_make(key, []() -> app_lib::ScreenPicture { throw std::logic_error("made twice"); });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  EXPECT_THROW(first.get(), std::runtime_error);
  EXPECT_THROW(second.get(), std::runtime_error);
  EXPECT_FALSE(cache.holds(key));
  EXPECT_EQ(cache.bytes(), 0u);
  // The next ask makes it again: the file may have been mended.
  int made = 0;
  cache.find_or_make(key, maker(10, made));
  EXPECT_EQ(made, 1);
}

TEST(PictureCache, AMakingGivenUpIsTakenOverByOneWaitingForIt) {
  PictureCache cache(1 << 20);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> stopped{false};
  const PictureKey key = key_of("/photos/a.jpg");
  auto given_up = [&]() -> app_lib::ScreenPicture {
    started.set_value();
    released.wait();
    throw std::runtime_error("killed");
  };
  auto first = std::async(std::launch::async, [&] { return cache.find_or_make(key, given_up, nullptr, &stopped); });
  started.get_future().wait();
  int made = 0;
  bool kept = true;
  auto second = std::async(std::launch::async, [&] { return cache.find_or_make(key, maker(10, made), &kept); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stopped = true;  // the first one's picture is no longer wanted: the second one's still is
  release.set_value();
  EXPECT_THROW(first.get(), std::runtime_error);
  EXPECT_EQ(second.get()->bytes.size(), 10u);
  EXPECT_FALSE(kept);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(cache.holds(key));
}

}  // namespace
