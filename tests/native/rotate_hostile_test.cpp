// Hostile pictures: sizes that would take gigabytes to decode, and damaged data.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "files/pixel_limit.h"
#include "files/rotate.h"
#include "fs_fixture.h"
#include "image_fixtures.h"

namespace {

using app_lib::rotate_image;
using app_lib::RotateResult;
using namespace image_fixtures;

struct SizeRow {
  const char* extension;
  uint32_t width, height;
};

class OversizedPicture : public testing::TestWithParam<SizeRow> {};

TEST_P(OversizedPicture, IsRefusedFromItsHeaderAndKeepsItsBytes) {
  const SizeRow& row = GetParam();
  TempTree tree;
  const std::string name = std::string("bomb.") + row.extension;
  tree.file(name, claiming_size(row.extension, row.width, row.height));
  const std::string before = file_bytes(tree.at(name));

  const RotateResult result = rotate_image(tree.at(name), 90);

  EXPECT_EQ(result.error, "Erreur de chargement: the picture measures " + std::to_string(row.width) + " x " +
                              std::to_string(row.height) + " pixels, more than the 200 megapixels the viewer decodes");
  EXPECT_TRUE(file_bytes(tree.at(name)) == before) << "the file changed";
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Table, OversizedPicture,
                         testing::Values(SizeRow{"png", 20000, 20000}, SizeRow{"png", 65535, 65535},
                                         SizeRow{"jpg", 20000, 20000}, SizeRow{"gif", 22528, 36866}),
                         [](const auto& info) {
                           return std::string(info.param.extension) + std::to_string(info.param.width);
                         });

TEST(FrameSizeRefusal, AllowsUpToTheLimitAndNoOverflowLetsAFrameThrough) {
  EXPECT_EQ(app_lib::kMaxFramePixels, 200'000'000u);
  EXPECT_FALSE(app_lib::frame_size_refusal(20000, 10000));
  EXPECT_FALSE(app_lib::frame_size_refusal(1, 200'000'000));
  EXPECT_TRUE(app_lib::frame_size_refusal(20000, 10001));
  EXPECT_TRUE(app_lib::frame_size_refusal(1, 200'000'001));
  EXPECT_TRUE(app_lib::frame_size_refusal(22528, 36866));                          // the 13 KB GIF's frame
  EXPECT_TRUE(app_lib::frame_size_refusal(uint64_t(1) << 32, uint64_t(1) << 32));  // wraps to 0 when multiplied
}

// ---- damaged data: found while decoding, before anything is encoded ----

enum class Damage { CutInHalf, BitsFlipped };

struct DamageRow {
  const char* extension;
  Damage damage;
};

std::string damaged(std::string bytes, Damage damage) {
  if (damage == Damage::CutInHalf) return bytes.substr(0, bytes.size() / 2);
  for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i += 97) bytes[i] = char(bytes[i] ^ 0x55);
  return bytes;
}

// A damaged picture of `row`'s kind, as the file `name` of `tree`.
void write_damaged(TempTree& tree, const std::string& name, const DamageRow& row) {
  // Noise, so that the data runs long past the header.
  // A fixed seed: with other noise a few flipped bits can leave a GIF that still decodes.
  const VImage noise =
      VImage::gaussnoise(200, 150, VImage::option()->set("sigma", 60)->set("seed", 7)).cast(VIPS_FORMAT_UCHAR);
  const VImage picture =
      noise.bandjoin({noise, noise}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  tree.file(name, damaged(encoded(picture, (std::string(".") + row.extension).c_str()), row.damage));
}

class DamagedPicture : public testing::TestWithParam<DamageRow> {};

TEST_P(DamagedPicture, IsALoadFailure) {
  TempTree tree;
  const std::string name = std::string("damaged.") + GetParam().extension;
  write_damaged(tree, name, GetParam());
  const std::string before = file_bytes(tree.at(name));

  const RotateResult result = rotate_image(tree.at(name), 90);

  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->rfind("Erreur de chargement: ", 0), 0u) << *result.error;
  EXPECT_TRUE(file_bytes(tree.at(name)) == before) << "the file changed";
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{name});
}

// Decoded on several threads at once, a damaged strip could come out black without an error now
// and then: the damaged picture was turned and written back.
TEST_P(DamagedPicture, IsALoadFailureEveryTime) {
  TempTree tree;
  const std::string name = std::string("damaged.") + GetParam().extension;
  write_damaged(tree, name, GetParam());
  const std::string before = file_bytes(tree.at(name));

  std::atomic<int> turned = 0;
  std::vector<std::thread> rotations;
  rotations.reserve(4);
  for (int thread = 0; thread < 4; ++thread)
    rotations.emplace_back([&] {
      for (int i = 0; i < 100; ++i)
        if (!rotate_image(tree.at(name), 90).error) ++turned;
    });
  for (std::thread& rotation : rotations) rotation.join();

  EXPECT_EQ(turned, 0);
  EXPECT_TRUE(file_bytes(tree.at(name)) == before) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedPicture,
                         testing::Values(DamageRow{"jpg", Damage::CutInHalf}, DamageRow{"png", Damage::CutInHalf},
                                         DamageRow{"png", Damage::BitsFlipped}, DamageRow{"gif", Damage::BitsFlipped}),
                         [](const auto& info) {
                           return std::string(info.param.extension) +
                                  (info.param.damage == Damage::CutInHalf ? "CutInHalf" : "BitsFlipped");
                         });

}  // namespace
