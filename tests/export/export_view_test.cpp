// The exported picture of a view is the renderer's picture of it drawn whole: every format,
// bit positions inside the byte, partial last rows, zoom, offsets near the end, given row
// counts, in bands of a few rows and in one band. The sheet is the nine formats' pictures
// side by side under their names.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "export/export_image.h"
#include "export/export_run.h"
#include "export/png_decode.h"
#include "overlay/text.h"
#include "render/renderer.h"
#include "support/fbsim_client.h"

namespace {

constexpr uint32_t FILE_SIZE = 10007;

std::string pattern_file(size_t size) {
    std::string data(size, '\0');
    uint32_t x = 2463534242u;
    for (char &c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

class ExportImage : public ::testing::Test {
  protected:
    void SetUp() override {
        input = dir.path + "/data.bin";
        output = dir.path + "/out.png";
        std::ofstream(input, std::ios::binary) << file;
    }

    // Exports the request in-process, with bands of at most band_bytes, and reads it back.
    DecodedPng exported(const ExportRequest &request, size_t band_bytes) {
        const ExportOptions options{request, input.c_str(), output.c_str()};
        EXPECT_EQ(run_export(options, band_bytes), 0);
        return decode_png_file(output);
    }

    // The renderer's picture of the view, all rows at once.
    std::vector<uint32_t> rendered(const ViewState &v, uint16_t format, uint32_t rows) {
        const uint32_t xres = v.width * v.zoom;
        const uint32_t yres = rows * v.zoom;
        std::vector<uint32_t> pixels(size_t{xres} * yres);
        const auto *image = reinterpret_cast<const uint8_t *>(file.data());
        EXPECT_EQ(render_view(image, FILE_SIZE, v.offset, v.bit, v.width, format_codes[format],
                              pixels.data(), xres, yres, 32, v.zoom),
                  ERR_NONE);
        return without_top_byte(pixels);
    }

    TempDir dir;
    std::string file = pattern_file(FILE_SIZE);
    std::string input;
    std::string output;
};

struct ViewCase {
    const char *what;
    uint16_t format;
    uint32_t width;
    uint32_t offset;
    uint8_t bit;
    uint32_t zoom;
    uint32_t rows_given;    // -n, 0 for none
    uint32_t rows_expected; // counted by hand from the file's 10007 bytes
};

// Width 67 leaves a partial last row in every format at offset 3.
const ViewCase view_cases[] = {
    {"1 bit", 0, 67, 3, 7, 1, 0, 1195},
    {"2 bit", 1, 67, 3, 7, 1, 0, 598},
    {"4 bit", 2, 67, 3, 7, 1, 0, 299},
    {"4 bit reversed", 3, 67, 3, 7, 1, 0, 299},
    {"8 bit", 4, 67, 3, 7, 1, 0, 150},
    {"16 bit 1555", 5, 67, 3, 7, 1, 0, 75},
    {"16 bit 565", 6, 67, 3, 7, 1, 0, 75},
    {"24 bit", 7, 67, 3, 7, 1, 0, 50},
    {"32 bit", 8, 67, 3, 7, 1, 0, 38},
    {"1 bit from bit 0", 0, 67, 3, 0, 1, 0, 1195},
    {"2 bit from bit 4, between two fields", 1, 67, 3, 4, 1, 0, 598},
    {"2 bit from bit 1", 1, 67, 3, 1, 1, 0, 598},
    {"4 bit from bit 3", 2, 67, 3, 3, 1, 0, 299},
    {"4 bit reversed from bit 6", 3, 67, 3, 6, 1, 0, 299},
    {"24 bit at zoom 3", 7, 40, 0, 7, 3, 0, 84},
    {"1 bit from bit 5 at zoom 2 near the end", 0, 13, 9990, 5, 2, 0, 11},
    {"32 bit, one pixel before the end", 8, 67, 10002, 7, 1, 0, 1},
    {"1 bit, three pixels in the last byte", 0, 67, 10006, 2, 1, 0, 1},
    {"width 1", 4, 1, 10000, 7, 1, 0, 7},
    {"fewer rows than the file has", 5, 67, 3, 7, 1, 7, 7},
    {"more rows than the file has", 8, 67, 3, 7, 2, 100, 100},
};

TEST_F(ExportImage, PicturesAreTheRenderersInBandsOrWhole) {
    for (const ViewCase &c : view_cases) {
        ExportRequest request{EXPORT_VIEW, initial_view_state(), c.rows_given, 0, 0};
        ViewState &v = request.view;
        v.format = c.format;
        v.width = c.width;
        v.offset = c.offset;
        v.bit = c.bit;
        v.zoom = c.zoom;
        const std::vector<uint32_t> expected = rendered(v, c.format, c.rows_expected);
        // Three rows to a band, which divides no case's rows evenly; then all of them.
        const size_t three_rows = size_t{c.width} * c.zoom * c.zoom * 4 * 3;
        for (const size_t band_bytes : {three_rows, EXPORT_BAND_BYTES}) {
            const DecodedPng image = exported(request, band_bytes);
            ASSERT_TRUE(image.ok) << c.what << ": " << image.error;
            EXPECT_EQ(image.width, c.width * c.zoom) << c.what;
            EXPECT_EQ(image.height, c.rows_expected * c.zoom) << c.what;
            EXPECT_TRUE(image.pixels == expected) << c.what << ", bands of " << band_bytes;
        }
    }
}

TEST_F(ExportImage, SheetIsTheNineFormatsUnderTheirNames) {
    ExportRequest request{EXPORT_SHEET, initial_view_state(), 0, 0, 0};
    ViewState &v = request.view;
    v.width = 20;
    v.offset = 100;
    v.bit = 6;
    v.zoom = 2;
    const uint32_t rows = 248; // those of format 5: 4953 pixels in rows of 20
    const size_t small_bands = size_t{SHEET_HEADER_LINES} * 4 * 3000; // 21 rows of the sheet
    const DecodedPng image = exported(request, small_bands);
    ASSERT_TRUE(image.ok) << image.error;

    // Each column as wide as its name or the zoomed width, eight black pixels between them.
    uint32_t column_x[FORMAT_COUNT];
    uint32_t column_width[FORMAT_COUNT];
    uint32_t x = 0;
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        column_x[format] = x;
        column_width[format] = std::max<uint32_t>(40, 8 * std::strlen(format_names[format]));
        x += column_width[format] + 8;
    }
    ASSERT_EQ(image.width, x - 8);
    ASSERT_EQ(image.height, SHEET_HEADER_LINES + rows * 2);

    std::vector<uint32_t> expected(size_t{image.width} * image.height, 0);
    for (uint16_t format = 0; format < FORMAT_COUNT; ++format) {
        const uint32_t width = column_width[format];
        std::vector<uint32_t> name(size_t{width} * 16, 0);
        ASSERT_EQ(print_text(name.data(), format_names[format],
                             static_cast<uint16_t>(std::strlen(format_names[format])), width, 16,
                             32, 0, 0, TEXT_LEFT | TEXT_TOP),
                  ERR_NONE);
        for (uint32_t line = 0; line < 16; ++line)
            std::copy_n(&name[size_t{line} * width], width,
                        &expected[size_t{line} * image.width + column_x[format]]);
        const std::vector<uint32_t> picture = rendered(v, format, rows);
        for (uint32_t line = 0; line < rows * 2; ++line)
            std::copy_n(
                &picture[size_t{line} * 40], 40,
                &expected[size_t{SHEET_HEADER_LINES + line} * image.width + column_x[format]]);
    }
    EXPECT_TRUE(image.pixels == expected);
}

} // namespace
