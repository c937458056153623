// Writes a few small GIF files made with GIFLIB's encoder into a directory, as fuzzing seeds:
// global and local maps, two images, interlacing, extensions and a comment.
#include <gif_lib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One seed file's shape: its size, how many images, whether they are interlaced, whether the
// colour map goes with each image instead of the screen, whether a graphics control extension
// precedes each image and a comment closes the file, and how many map entries there are.
struct Seed {
  const char* name;
  int width, height, images;
  bool interlaced, localMap, extensions;
  int colours;
};

// Writes one seed and returns true only when every put call and the final close succeed; writing
// stops at the first failed put.
bool WriteSeed(const std::string& directory, const Seed& seed) {
  const std::string path = directory + "/" + seed.name;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) return false;
  std::vector<GifColorType> colours(static_cast<size_t>(seed.colours));
  for (size_t i = 0; i < colours.size(); ++i) {
    // Entry i gets (i*7, 255-i, i*3), each cut to a byte, so entry 2 is (14, 253, 6).
    colours[i] = {static_cast<GifByteType>(i * 7), static_cast<GifByteType>(255 - i),
                  static_cast<GifByteType>(i * 3)};
  }
  // The one map object serves as the global map or as every image's local map, depending on
  // localMap, and is freed once after the last image.
  ColorMapObject* map = GifMakeMapObject(seed.colours, colours.data());
  bool ok = EGifPutScreenDesc(gif, seed.width, seed.height, 8, 1, seed.localMap ? nullptr : map) ==
            GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(seed.width));
  for (int image = 0; ok && image < seed.images; ++image) {
    if (seed.extensions) {
      const GifByteType control[4] = {0x04, 0x64, 0x00, 0xFF};
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    // Each later image is one pixel narrower and lower and starts one pixel further right and
    // down, so image 2 of a 12 by 4 seed is 10 by 2 at (2, 2) and stays inside the screen.
    int width = seed.width - image;
    int height = seed.height - image;
    ok = ok && EGifPutImageDesc(gif, image, image, width, height, seed.interlaced,
                                seed.localMap ? map : nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // A value that varies with position and image, wrapped into the map: with 4 colours, x=1,
        // y=1 in image 0 gives 8 % 4 = 0.
        row[static_cast<size_t>(x)] =
            static_cast<GifPixelType>((x * 3 + y * 5 + image) % seed.colours);
      }
      ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
  }
  if (ok && seed.extensions) ok = EGifPutComment(gif, "seed") == GIF_OK;
  GifFreeMapObject(map);
  // The close comes first in the expression, so it runs and frees the handle even after a failed
  // put.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const Seed seeds[] = {
      {"seed-plain.gif", 8, 6, 1, false, false, false, 4},
      {"seed-two-images.gif", 9, 7, 2, false, true, true, 16},
      {"seed-interlaced.gif", 5, 17, 1, true, false, false, 2},
      {"seed-animation.gif", 12, 4, 3, false, false, true, 256},
      {"seed-wide.gif", 70, 2, 1, false, true, false, 64},
  };
  int failures = 0;
  // A failed seed does not stop the others; the exit code is 1 if any of them failed.
  for (const Seed& seed : seeds) failures += WriteSeed(argv[1], seed) ? 0 : 1;
  return failures == 0 ? 0 : 1;
}
