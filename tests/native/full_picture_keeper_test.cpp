// The one full-size decode kept for the page's newest load: made once however many tiles ask for
// it at the same time, let go when a newer load begins, and its failure told to every asker.
#include "shell/services/full_picture_keeper.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "files/image_codec.h"
#include "image_fixtures.h"
#include "update_fixtures.h"

namespace {

using shell::FullPictureKeeper;

class Keeper : public testing::Test {
 protected:
  void SetUp() override {
    path = dir.path + "/small.png";
    image_fixtures::corners_image(40, 30).pngsave(path.c_str());
  }
  // A decode that counts itself and, when `gate` is given, waits for it first.
  FullPictureKeeper::Decode counted(const std::shared_future<void>& gate = {}) {
    return [this, gate]() -> app_lib::Result<app_lib::FullPictureHandle> {
      ++decodes;
      if (gate.valid()) gate.wait();
      return app_lib::decode_full_picture(path);
    };
  }
  // The decode `keeper` answers, null for none (or for a failure, which no test here expects).
  app_lib::FullPictureHandle ask(uint64_t ticket, const std::string& asked, const FullPictureKeeper::Decode& decode) {
    const app_lib::Result<app_lib::FullPictureHandle> kept = keeper.for_load(ticket, asked, decode);
    EXPECT_TRUE(kept) << kept.error().text;
    return kept ? *kept : nullptr;
  }

  update_fixtures::TempDir dir;
  std::string path;
  std::atomic<int> decodes = 0;
  FullPictureKeeper keeper;
};

TEST_F(Keeper, TilesAskingTogetherShareOneDecode) {
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  auto first = std::async(std::launch::async, [&] { return ask(3, path, counted(gate)); });
  while (decodes == 0) std::this_thread::yield();
  auto second = std::async(std::launch::async, [&] { return ask(3, path, counted()); });
  open.set_value();
  const app_lib::FullPictureHandle a = first.get(), b = second.get();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ask(3, path, counted()), a);  // and later ones
  EXPECT_EQ(decodes, 1);
}

TEST_F(Keeper, ANewerLoadLetsTheDecodeGoAndOlderAsksGetNothing) {
  ASSERT_NE(ask(3, path, counted()), nullptr);
  keeper.load_begun(4);
  EXPECT_FALSE(keeper.keeps_one());
  EXPECT_EQ(ask(3, path, counted()), nullptr);
  EXPECT_FALSE(keeper.keeps_one());
  // The same file for the newer load is decoded again (it may have been rewritten, as by a rotation).
  EXPECT_NE(ask(4, path, counted()), nullptr);
  EXPECT_EQ(decodes, 2);
  // A load beginning that is not newer keeps the decode.
  keeper.load_begun(2);
  EXPECT_TRUE(keeper.keeps_one());
}

TEST_F(Keeper, ATileOfANewerLoadReplacesTheKeptDecode) {
  ASSERT_NE(ask(3, path, counted()), nullptr);
  const std::string other = dir.path + "/other.png";
  image_fixtures::corners_image(20, 10).pngsave(other.c_str());
  EXPECT_NE(ask(5, other,
                [&]() -> app_lib::Result<app_lib::FullPictureHandle> { return app_lib::decode_full_picture(other); }),
            nullptr);
  EXPECT_EQ(ask(3, path, counted()), nullptr);
  EXPECT_EQ(decodes, 1);
}

TEST_F(Keeper, AWaitingAskerLeavesAsSoonAsANewerLoadBegins) {
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  auto maker = std::async(std::launch::async, [&] { return ask(3, path, counted(gate)); });
  while (decodes == 0) std::this_thread::yield();
  auto waiter = std::async(std::launch::async, [&] { return ask(3, path, counted()); });
  keeper.load_begun(4);
  EXPECT_EQ(waiter.get(), nullptr);  // while the decode is still held at its gate
  open.set_value();
  EXPECT_EQ(maker.get(), nullptr);
  EXPECT_FALSE(keeper.keeps_one());
}

TEST_F(Keeper, AFailedDecodeIsToldToEveryAskerOfItsLoad) {
  const auto failing = [this]() -> app_lib::Result<app_lib::FullPictureHandle> {
    ++decodes;
    return app_lib::failure("broken");
  };
  for (int ask = 0; ask < 2; ++ask) {
    const app_lib::Result<app_lib::FullPictureHandle> kept = keeper.for_load(3, path, failing);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().text, "broken");
  }
  EXPECT_EQ(decodes, 1);
}

}  // namespace
