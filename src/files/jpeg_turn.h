// Turning a JPEG without decoding its pixels: its blocks of coefficients are moved, so not one
// pixel changes and the file keeps its size. Only where the turn is exact: a picture whose width
// or height is not a whole number of blocks ends in partial blocks that may stay at the right and
// bottom edges only, so some turns of it cannot be made this way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace app_lib {

// The JPEG as it is meant to be seen (its EXIF orientation applied), turned by `degrees` (90
// clockwise, 180, 270 or -90 counter-clockwise, any other value not at all), with every marker
// kept; the EXIF orientation becomes 1 and the EXIF pixel sizes the new ones. None when the turn
// cannot be exact, or the data is not a JPEG that the transform reads whole and soundly (its
// header, its EXIF block, a frame above the decoder's pixel limit or a progressive picture over
// the decode budget (files/jpeg_budget.h), damaged or truncated data, a
// warning of the decoder): re-encoding it then answers what is wrong with it.
std::optional<std::vector<uint8_t>> turn_jpeg_losslessly(std::span<const uint8_t> jpeg, int32_t degrees);

}  // namespace app_lib
