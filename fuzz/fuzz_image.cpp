// Images from outside (regiment badges, a map's pictures from a challenge package): DDS,
// BMP, JPEG and PNG are refused with a reason or decoded within the size caps, and a
// decoded picture can be shrunk and given its mip chain.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::DecodedImage image;
  std::string error;
  if (!platform::DecodeImage(data, size, &image, &error)) return 0;
  // DDS files may be larger than the other formats; nothing is larger than DDS allows.
  if (image.width <= 0 || image.height <= 0 || image.width > platform::kMaxImageSide ||
      image.height > platform::kMaxImageSide)
    fuzz::Fail("a decoded image outside the size caps");
  if (static_cast<int64_t>(image.width) * image.height <= 256 * 256) {
    platform::BuildMipChain(&image);
    platform::ShrinkImage(&image, image.width / 2 + 1, image.height / 2 + 1);
  }
  return 0;
}
