// What of a server's or the system's reason the upload window may show.
#include <gtest/gtest.h>

#include <string>

#include "upload/UploadFailure.h"

namespace {

struct DetailCase {
  const char* name;
  std::string detail;
  std::string expected;
};

class ShowableDetailTest : public testing::TestWithParam<DetailCase> {};

TEST_P(ShowableDetailTest, HidesSecretsAndKeepsTheReasonOnOneShortLine) {
  EXPECT_EQ(ShowableDetail(GetParam().detail, {"s3cret", "", "TOK"}), GetParam().expected);
}

const DetailCase kDetails[] = {
    {"AsItCame", "certificate verify failed", "certificate verify failed"},
    // Every occurrence of every secret; an empty secret hides nothing.
    {"Secrets", "TOK for s3cret, again s3cret", "*** for ***, again ***"},
    // Back to back, each is hidden.
    {"BackToBack", "TOKTOK", "******"},
    {"LineEnds", "bad\r\nrequest\t\x01x", "bad  request  x"},
    // 200 bytes at most, cut before a character's continuation bytes: 199 'a', then "é" (2 bytes).
    {"Long", std::string(199, 'a') + "\xc3\xa9" + "tail", std::string(199, 'a') + "..."},
};

INSTANTIATE_TEST_SUITE_P(Details, ShowableDetailTest, testing::ValuesIn(kDetails),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
