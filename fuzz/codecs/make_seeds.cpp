// Writes a small, varied seed corpus for one codec's fuzz target into a directory.
// Usage: make_seeds <jpeg|png|tiff|raw|webp|heif|exif> <directory>
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/qor_image.h"
#include "plugins/codecs/common/jpeg_codec.h"
#include "plugins/codecs/common/metadata.h"
#include "plugins/codecs/pngfx/png_codec.h"
#include "plugins/codecs/tifffx/tiff_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ns_qorlib::qor_Image64bitRGB;

// The output directory from the command line; each seed file is named seed-N inside it.
std::string directory;
// The next seed number. TiffSeeds and RawSeeds also take numbers from it for files that libtiff
// writes by path, and main prints its final value.
int written = 0;

void Write(const Bytes& bytes) {
  // The number is taken before the file is opened, so a file that cannot be opened still uses up
  // its number and counts in main's total.
  std::string path = directory + "/seed-" + std::to_string(written++);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Runs an encoder that writes to a FILE* and returns what it wrote.
Bytes Capture(const std::function<void(FILE*)>& encode) {
  char* buffer = nullptr;
  size_t size = 0;
  // open_memstream grows a malloc'd buffer as the encoder writes. The buffer and size are settled
  // only after fclose, which is why the copy comes after it.
  FILE* stream = open_memstream(&buffer, &size);
  encode(stream);
  std::fclose(stream);
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

Bytes Exif(uint16_t orientation) {
  // The six-byte Exif prefix comes first, then a little-endian TIFF header whose first directory
  // starts at offset 8. Every offset below counts from the TIFF header, not from the prefix.
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag), u16(type), u32(count), u32(value);
  };
  // The first directory holds a 2-byte count, 4 entries of 12 bytes and a 4-byte next link, so it
  // ends at 8 + 2 + 48 + 4 = 62, where the EXIF directory begins.
  u16(4);
  // Values of four bytes or less sit in the entry itself, so these three characters and their NUL
  // need no separate data area.
  entry(271, 2, 4, 'P' | 'x' << 8 | 'b' << 16);
  entry(274, 3, 1, orientation);
  // These two entries point at the EXIF directory at 62 and the GPS directory at 96.
  entry(34665, 4, 1, 62);
  entry(34853, 4, 1, 96);
  u32(0);
  u16(2);  // EXIF directory at 62
  entry(36867, 2, 4, '2' | '0' << 8 | '2' << 16);
  entry(40965, 4, 1, 96);  // interoperability, shared with GPS on purpose
  u32(0);
  // The EXIF directory ends at 62 + 2 + 24 + 4 = 92. Padding with zeros to 6 + 96 bytes puts the
  // GPS directory at TIFF offset 96.
  b.resize(6 + 96, 0);
  u16(1);  // GPS directory at 96
  entry(1, 2, 2, 'N');
  u32(0);
  return b;
}

// Builds a minimal 1144-byte ICC profile with big-endian fields: the size, the colour space passed
// in, the profile signature and a one-entry tag table.
Bytes Icc(const char* space) {
  Bytes p(1144, 0);
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  be32(0, 1144);
  std::memcpy(&p[16], space, 4);
  std::memcpy(&p[36], "acsp", 4);
  be32(128, 1);
  std::memcpy(&p[132], "pxbt", 4);
  // The single tag's data starts at 144 and runs for 1000 bytes, ending exactly at 1144, the
  // declared size.
  be32(136, 144);
  be32(140, 1000);
  return p;
}

// SetSize takes the height first. Channel values stay within 16 bits for the sizes used here: at
// 24 by 16, red peaks at 23 * 2000 + 15 = 46015.
std::unique_ptr<qor_Image64bitRGB> Picture(uint32_t width, uint32_t height, bool withMetadata) {
  auto image = std::make_unique<qor_Image64bitRGB>();
  image->SetSize(height, width);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      image->SetPixel(y, x,
                      ns_qorlib::qor_MakePixel(static_cast<uint16_t>(x * 2000 + y),
                                               static_cast<uint16_t>(y * 3000),
                                               static_cast<uint16_t>((x ^ y) * 999)));
    }
  }
  // With metadata, the picture carries an EXIF block with orientation 6 and an RGB ICC profile.
  if (withMetadata) {
    Bytes exif = Exif(6), icc = Icc("RGB ");
    pxb::codecs::AttachExif(image.get(), exif.data(), exif.size());
    pxb::codecs::AttachIccProfile(image.get(), icc.data(), icc.size());
  }
  return image;
}

void JpegSeeds() {
  auto image = Picture(24, 16, true);
  // Six variants: qualities 30 to 80 in steps of 10, progressive on odd variants, variant 2 grey,
  // variant 3 with restart rows and variant 4 optimized. Variant 0 is the plain baseline.
  for (int variant = 0; variant < 6; ++variant) {
    pxb::codecs::JpegEncodeOptions options;
    options.quality = 30 + variant * 10;
    options.progressive = variant % 2 == 1;
    options.grayscale = variant == 2;
    options.restartRows = variant == 3 ? 1 : 0;
    options.optimized = variant == 4;
    Write(Capture([&](FILE* f) { pxb::codecs::EncodeJpeg(*image, options, f); }));
  }
  // CMYK and YCCK, which the encoder above never writes.
  for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    // The input is always CMYK; jpeg_set_colorspace picks the stored space, so the two passes
    // differ only there.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 16, cinfo.image_height = 8, cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, stored);
    jpeg_start_compress(&cinfo, TRUE);
    // One row of 16 pixels with 4 components is 64 bytes, and the same row is written for all 8
    // lines.
    unsigned char row[64];
    for (int i = 0; i < 64; ++i) row[i] = static_cast<unsigned char>(i * 4);
    JSAMPROW rows[] = {row};
    while (cinfo.next_scanline < 8) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest's buffer is complete only after jpeg_finish_compress; it is freed here once
    // copied.
    Write(Bytes(buffer, buffer + size));
    std::free(buffer);
  }
}

void PngSeeds() {
  auto image = Picture(9, 7, true);
  for (int variant = 0; variant < 4; ++variant) {
    pngfx::PngEncodeOptions options;
    options.sixteenBit = variant % 2 == 1;
    options.interlaced = variant >= 2;
    Write(Capture([&](FILE* f) { pngfx::EncodePng(*image, options, f); }));
  }
  // Palette with transparency, grey with alpha and 2-bit grey, which the encoder never writes.
  struct Kind {
    int colourType, bitDepth;
  };
  for (Kind kind : {Kind{PNG_COLOR_TYPE_PALETTE, 4}, Kind{PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                    Kind{PNG_COLOR_TYPE_GRAY, 2}, Kind{PNG_COLOR_TYPE_RGB_ALPHA, 8}}) {
    Write(Capture([&](FILE* f) {
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_init_io(png, f);
      png_set_IHDR(png, info, 6, 5, kind.bitDepth, kind.colourType, PNG_INTERLACE_NONE, 0, 0);
      if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        // With these two transparency entries, the first palette colour is fully transparent, the
        // second half transparent, and the third stays opaque.
        png_byte alpha[2] = {0, 128};
        png_set_PLTE(png, info, palette, 3);
        png_set_tRNS(png, info, alpha, 2, nullptr);
      }
      png_write_info(png, info);
      // 64 bytes covers the widest row: 6 RGBA or grey-alpha pixels of 4 bytes each. In the 4-bit
      // palette case, each byte 0x21 holds indices 2 and 1, both inside the three-entry palette.
      Bytes row(64, 0x21);
      for (int y = 0; y < 5; ++y) png_write_row(png, row.data());
      png_write_end(png, info);
      png_destroy_write_struct(&png, &info);
    }));
  }
}

void TiffSeeds() {
  auto image = Picture(10, 6, true);
  image->AddFrame();
  for (int variant = 0; variant < 4; ++variant) {
    tifffx::TiffEncodeOptions options;
    // Variants 0 to 3 give compression values 0, 1, 2 and 0; the last two are 16-bit.
    options.compression = static_cast<tifffx::TiffCompression>(variant % 3);
    options.sixteenBit = variant >= 2;
    Write(Capture([&](FILE* f) { tifffx::EncodeTiff(*image, options, f); }));
  }
  // Tiled 16-bit grey with alpha, palette and CMYK, which the encoder never writes.
  std::string path = directory + "/seed-" + std::to_string(written++);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  for (int page = 0; page < 3; ++page) {
    // Three pages in one file: 16-bit grey with associated alpha, an 8-bit palette, and four
    // separated 8-bit samples.
    uint16_t photometric = page == 0   ? PHOTOMETRIC_MINISBLACK
                           : page == 1 ? PHOTOMETRIC_PALETTE
                                       : PHOTOMETRIC_SEPARATED;
    uint16_t samples = page == 0 ? 2 : page == 1 ? 1 : 4;
    uint16_t bits = page == 0 ? 16 : 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 20);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 18);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (page == 0) {
      uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (page == 1) {
      // An 8-bit palette needs 256 entries per channel; i * 257 spreads 0 to 255 over 0 to 65535.
      std::vector<uint16_t> map(256);
      for (int i = 0; i < 256; ++i) map[i] = static_cast<uint16_t>(i * 257);
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // 16 by 16 tiles over 20 by 18 pixels make a 2 by 2 grid. The loops visit x and y at 0 and 16,
    // and the right and bottom tiles reach past the image.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    // TIFFTileSize depends on the fields set above, so it is read after them on each page.
    Bytes tile(static_cast<size_t>(TIFFTileSize(tif)), 0x5A);
    for (uint32_t y = 0; y < 18; y += 16) {
      for (uint32_t x = 0; x < 20; x += 16) TIFFWriteTile(tif, tile.data(), x, y, 0, 0);
    }
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

void RawSeeds() {
  // Variants 0 and 1 put an 8 by 6 RGB preview in the main directory and the raw data in a
  // sub-directory, and they differ only in orientation. Variant 2 puts the raw data alone in the
  // main directory.
  for (int variant = 0; variant < 3; ++variant) {
    std::string path = directory + "/seed-" + std::to_string(written++);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // The offset is a placeholder: once TIFFTAG_SUBIFD is set, libtiff writes the next directory
    // as the sub-directory and fills in its offset.
    uint64_t subIfd[1] = {0};
    // The camera tags go on whichever directory is being filled when this runs: the preview's in
    // variants 0 and 1, the raw image's in variant 2.
    auto camera = [&] {
      TIFFSetField(tif, TIFFTAG_MAKE, "Pixbrook");
      TIFFSetField(tif, TIFFTAG_MODEL, "Seed");
      TIFFSetField(tif, TIFFTAG_ORIENTATION, variant == 1 ? 6 : 1);
      TIFFSetField(tif, TIFFTAG_DNGVERSION, "\001\004\000\000");
      TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Pixbrook Seed");
      float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
    };
    if (variant < 2) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 6);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      camera();
      TIFFSetField(tif, TIFFTAG_SUBIFD, 1, subIfd);
      // 24 bytes per row: 8 pixels of 3 samples.
      Bytes row(24, 0x70);
      for (uint32_t y = 0; y < 6; ++y) TIFFWriteScanline(tif, row.data(), y, 0);
      TIFFWriteDirectory(tif);
    } else {
      camera();
    }
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 12);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    // A 2 by 2 repeat needs four pattern bytes, one per cell.
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, "\000\001\001\002");
    std::vector<uint16_t> row(16);
    for (uint32_t y = 0; y < 12; ++y) {
      // Values stay within 16 bits; the largest, at x 15 and y 11, is 45000 + 5500 = 50500.
      for (uint32_t x = 0; x < 16; ++x) row[x] = static_cast<uint16_t>(x * 3000 + y * 500);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
  }
}

void WebpSeeds() {
  // 12 by 10 RGBA pixels, 48 bytes per row. Alpha bytes (every fourth byte) take the index and the
  // others index * 7, both truncated to 8 bits.
  Bytes rgba(12 * 10 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? i : i * 7);
  uint8_t* out = nullptr;
  // The lossless encoding is copied before WebPFree because the mux below reuses it; the lossy one
  // at quality 60 is written first.
  size_t size = WebPEncodeLosslessRGBA(rgba.data(), 12, 10, 48, &out);
  Bytes lossless(out, out + size);
  WebPFree(out);
  size = WebPEncodeRGBA(rgba.data(), 12, 10, 48, 60, &out);
  Write(Bytes(out, out + size));
  WebPFree(out);
  Write(lossless);
  // With EXIF and ICC chunks.
  Bytes exif = Exif(3), icc = Icc("RGB ");
  WebPMux* mux = WebPMuxNew();
  // The EXIF chunk gets the block without its six-byte Exif prefix, and the final argument 1 in
  // the mux calls asks libwebp to copy the data.
  WebPData image{lossless.data(), lossless.size()}, exifData{exif.data() + 6, exif.size() - 6},
      iccData{icc.data(), icc.size()};
  WebPMuxSetImage(mux, &image, 1);
  WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
  WebPMuxSetChunk(mux, "ICCP", &iccData, 1);
  WebPData assembled;
  if (WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK) {
    Write(Bytes(assembled.bytes, assembled.bytes + assembled.size));
    WebPDataClear(&assembled);
  }
  WebPMuxDelete(mux);
  // A two-frame animation.
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(12, 10, &options);
  // Frames start at 0 and 100 ms. After each frame one byte is inverted (byte 0, then byte 8), so
  // the two frames differ.
  for (int frame = 0; frame < 2; ++frame) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = 12, picture.height = 10, picture.use_argb = 1;
    WebPPictureImportRGBA(&picture, rgba.data(), 48);
    WebPAnimEncoderAdd(encoder, &picture, frame * 100, nullptr);
    WebPPictureFree(&picture);
    rgba[frame * 8] ^= 0xFF;
  }
  // A null frame at 200 closes the animation and gives the last frame its duration.
  WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr);
  WebPData animation;
  WebPDataInit(&animation);
  if (WebPAnimEncoderAssemble(encoder, &animation)) {
    Write(Bytes(animation.bytes, animation.bytes + animation.size));
  }
  WebPDataClear(&animation);
  WebPAnimEncoderDelete(encoder);
}

// The heif_context_write callback: it appends each chunk to the Bytes passed as userdata and
// reports success.
heif_error WriteToBytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* bytes = static_cast<Bytes*>(userdata);
  bytes->insert(bytes->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

void HeifSeeds() {
  // Up to four seeds: HEVC and AV1, each without and with alpha. A format with no encoder
  // available is skipped.
  for (heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
    for (bool alpha : {false, true}) {
      heif_context* context = heif_context_alloc();
      heif_encoder* encoder = nullptr;
      if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        continue;
      }
      heif_encoder_set_lossy_quality(encoder, 50);
      heif_image* image = nullptr;
      heif_image_create(16, 16, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
      heif_image_add_plane(image, heif_channel_interleaved, 16, 16, 8);
      int stride = 0;
      uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
      for (int y = 0; y < 16; ++y) {
        // Fills every byte up to the stride, row padding included, so no plane byte is left unset.
        for (int x = 0; x < stride; ++x) plane[y * stride + x] = static_cast<uint8_t>(x * 9 + y);
      }
      Bytes icc = Icc("RGB ");
      heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size());
      heif_image_handle* handle = nullptr;
      if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code ==
          heif_error_Ok) {
        Bytes exif = Exif(6);
        // As with the WebP chunk, the EXIF item is given the block without its six-byte prefix.
        heif_context_add_exif_metadata(context, handle, exif.data() + 6,
                                       static_cast<int>(exif.size() - 6));
        Bytes bytes;
        heif_writer writer{1, &WriteToBytes};
        if (heif_context_write(context, &writer, &bytes).code == heif_error_Ok) Write(bytes);
        // The handle exists only after a successful encode, so it is released inside this branch.
        heif_image_handle_release(handle);
      }
      heif_image_release(image);
      heif_encoder_release(encoder);
      heif_context_free(context);
    }
  }
}

void ExifSeeds() {
  // Three prefixed blocks that differ only in orientation, then one block without the prefix, then
  // a TIFF file carrying the metadata; fuzz_exif passes the same input both to ExifFromTiffFile
  // and to AttachExif.
  for (uint16_t orientation : {1, 6, 8}) Write(Exif(orientation));
  Bytes bare = Exif(3);
  Write(Bytes(bare.begin() + 6, bare.end()));
  auto image = Picture(4, 4, true);
  Write(Capture([&](FILE* f) { tifffx::EncodeTiff(*image, tifffx::TiffEncodeOptions{}, f); }));
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly a codec name and a directory are needed. Wrong usage and an unknown codec both exit
  // with 2, the latter without a message.
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds <jpeg|png|tiff|raw|webp|heif|exif> <directory>\n");
    return 2;
  }
  std::string codec = argv[1];
  directory = argv[2];
  if (codec == "jpeg")
    JpegSeeds();
  else if (codec == "png")
    PngSeeds();
  else if (codec == "tiff")
    TiffSeeds();
  else if (codec == "raw")
    RawSeeds();
  else if (codec == "webp")
    WebpSeeds();
  else if (codec == "heif")
    HeifSeeds();
  else if (codec == "exif")
    ExifSeeds();
  else
    return 2;
  std::printf("%d seeds in %s\n", written, directory.c_str());
  return 0;
}
