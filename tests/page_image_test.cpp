// The page image built by taking the raw page over, against the one built
// from a copy of it: the same print bitmap at every depth, line length and
// image method, and no copy where the lines already have the stored rows' layout,
// nor in the filter for lines a little shorter; page buffers on huge pages.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "bitmap/cximage.h"
#include "bitmap/image_handler.h"
#include "bitmap/page_memory.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"
#include "tests/support/sanitizer.h"

using namespace testsupport;

namespace {

struct PrintBitmap {
  std::string bytes;
  long lDelta = 0;
  int cx = 0, cy = 0;
};

PrintBitmap printBitmapOf(CxImage& image, int imageAlgorithm) {
  ST_Print_Setting settings{};
  settings.imageAlgorithm = imageAlgorithm;
  PrintBitmap p;
  long cjBits = 0;
  unsigned char* bits = CxImageHandler(&image, &settings, &cjBits, &p.lDelta, &p.cx, &p.cy);
  if (bits) p.bytes.assign(reinterpret_cast<char*>(bits), static_cast<size_t>(cjBits));
  std::free(bits);
  return p;
}

unsigned char* mallocCopy(const std::vector<unsigned char>& bytes) {
  auto* p = static_cast<unsigned char*>(std::malloc(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

// Lines of every depth, cut inside a pixel, as long as a stored row, and
// longer; the threshold, Floyd-Steinberg, Bayer and Burkes.
TEST(PageImage, TakingTheRawPageOverPrintsAsACopyDoes) {
  std::mt19937 rng(31);
  for (unsigned long bpp : {1UL, 4UL, 8UL, 24UL, 32UL}) {
    for (unsigned long width : {1UL, 5UL, 37UL, 64UL}) {
      unsigned long needed = (width * bpp + 7) / 8;
      unsigned long stored = 4 * ((width * bpp + 31) / 32);
      for (unsigned long line : {needed > 2 ? needed - 2 : 1UL, needed > 1 ? needed - 1 : 1UL, needed, stored,
                                 stored + 3}) {
        const unsigned long height = 23;
        std::vector<unsigned char> raw(line * height);
        for (auto& b : raw) b = static_cast<unsigned char>(rng());
        for (int algorithm : {0, 1, 2, 3}) {
          CxImage copied(0);
          ASSERT_TRUE(copied.CreateFromArray(raw.data(), width, height, bpp, line, false));
          PrintBitmap expected = printBitmapOf(copied, algorithm);

          CxImage taken(0);
          ASSERT_TRUE(taken.TakeOverArray(mallocCopy(raw), width, height, bpp, line));
          PrintBitmap got = printBitmapOf(taken, algorithm);
          ASSERT_FALSE(expected.bytes.empty());
          EXPECT_EQ(hex(got.bytes), hex(expected.bytes))
              << bpp << " bits, " << width << " wide, lines of " << line << ", ImageAlgorithm " << algorithm;
          EXPECT_EQ(got.lDelta, expected.lDelta);
          EXPECT_EQ(got.cx, expected.cx);
          EXPECT_EQ(got.cy, expected.cy);
        }
      }
    }
  }
}

// Lines as long as a stored row, or longer, are the pixels where they lie,
// and each reduction writes its 1-bit rows over them.
TEST(PageImage, LinesInTheStoredLayoutAreNotCopied) {
  for (unsigned long line : {576UL, 580UL}) {
    std::vector<unsigned char> grey(line * 40, 200);
    for (int algorithm : {0, 3}) {
      unsigned char* raw = mallocCopy(grey);
      CxImage image(0);
      ASSERT_TRUE(image.TakeOverArray(raw, 576, 40, 8, line));
      EXPECT_EQ(image.GetBits(0), raw) << line;
      EXPECT_EQ(image.GetEffWidth(), 576u);
      ASSERT_TRUE(algorithm ? image.Dither(algorithm - 1) : image.Threshold(127));
      EXPECT_EQ(image.GetBits(0), raw) << line;
      EXPECT_EQ(image.GetBpp(), 1);
      EXPECT_EQ(image.GetEffWidth(), 72u);
    }
  }
}

// What CreateFromArray refuses, taking over refuses too, and frees the array.
TEST(PageImage, RefusedDepthsAndSizes) {
  struct Case {
    unsigned long width, height, bpp;
  } cases[] = {{8, 2, 2}, {8, 2, 16}, {0, 2, 8}, {8, 0, 24}, {1UL << 20, 1UL << 20, 24}, {1UL << 20, 1UL << 20, 8}};
  for (const Case& c : cases) {
    CxImage image(0);
    EXPECT_FALSE(image.TakeOverArray(static_cast<unsigned char*>(std::malloc(64)), c.width, c.height, c.bpp, 8))
        << c.width << " x " << c.height << " at " << c.bpp;
    EXPECT_FALSE(image.IsValid());
  }
  CxImage none(0);
  EXPECT_FALSE(none.TakeOverArray(nullptr, 8, 8, 8, 8));
}

// The filter's peak above its start-up, per raw byte, is the same whatever
// the page's width: 575 dots (what gstoraster makes from the 72 mm PPDs) has
// lines one byte short of a stored row and was once held twice.
TEST(PageImage, EveryWidthIsHeldOnceInTheFilter) {
#ifdef TILLPRINT_UNDER_ASAN
  GTEST_SKIP() << "peak memory under AddressSanitizer is its own";
#endif
  const unsigned height = 16000;  // 9 MB a page: well above the start-up's memory
  auto peakAboveStart = [&](unsigned width, unsigned rows) {
    std::string file;
    {
      // Gone before the filter starts: a forked child's peak counts what this
      // process holds at the fork.
      std::vector<unsigned char> samples(static_cast<size_t>(width) * rows);
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned char>(i * 7 % 251);
      file = writeTempFile("page-" + std::to_string(width) + ".ras", writeRaster({greyPage(width, rows, samples)}));
    }
    RunResult r = runFilter("", "", file);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.peakKiB;
  };
  const double start = static_cast<double>(peakAboveStart(8, 8));
  const double at576 = (peakAboveStart(576, height) - start) / (576.0 * height);
  for (unsigned width : {573u, 574u, 575u, 577u}) {
    double perRaw = (peakAboveStart(width, height) - start) / (static_cast<double>(width) * height);
    EXPECT_NEAR(perRaw / at576, 1.0, 0.05) << width << " dots wide: " << perRaw * 1024 << " bytes per raw byte, "
                                           << at576 * 1024 << " at 576";
  }
}

// The huge-page hint of a page buffer, read back from the system's map of the
// process: "hg" in the buffer's VmFlags.
bool markedForHugePages(const void* buffer) {
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  const auto at = reinterpret_cast<std::uintptr_t>(buffer);
  while (std::getline(maps, line)) {
    std::uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> low >> dash >> high && dash == '-') {
      inside = low <= at && at < high;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// Every buffer from half a huge page up starts on huge pages, those between
// one and one and three quarter huge pages too (a page of 576 x 2400 dots).
TEST(PageImage, EveryPageBufferSizeIsHintedForHugePages) {
  void* probe = nullptr;
  ASSERT_EQ(posix_memalign(&probe, kHugePageBytes, kHugePageBytes), 0);
  bool hinted = madvise(probe, kHugePageBytes, MADV_HUGEPAGE) == 0;
  std::free(probe);
  if (!hinted) GTEST_SKIP() << "the system takes no huge-page hint";
  for (std::size_t bytes : {kHugePageBytes / 2, kHugePageBytes * 2 / 3, std::size_t{576 * 2400}, kHugePageBytes * 7 / 8,
                            std::size_t{576 * 3400}, kHugePageBytes, kHugePageBytes * 3}) {
    void* buffer = mallocPageBuffer(bytes);
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(markedForHugePages(buffer)) << bytes << " bytes";
    std::free(buffer);
  }
}

}  // namespace
