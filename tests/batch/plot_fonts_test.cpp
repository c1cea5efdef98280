// The picture's text faces: DejaVu Sans and its bold face, from their files.
#include "batch/plot_fonts.h"

#include <cairo-ft.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace lakereport {
namespace {

TEST(PictureFaces, AreDejaVuSansFromItsFilesWhereTheyAreThere) {
  for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
    if (access(file, R_OK) != 0) GTEST_SKIP() << file << " is not there (fonts-dejavu-core)";
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    cairo_font_face_t* face = picture_face(bold);
    EXPECT_EQ(face, picture_face(bold)) << "made once";
    // A face of the font file itself, not the family name that fontconfig
    // would have to look up.
    ASSERT_EQ(cairo_font_face_get_type(face), CAIRO_FONT_TYPE_FT);
    cairo_matrix_t size, ctm;
    cairo_matrix_init_scale(&size, 12, 12);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &ctm, options);
    ASSERT_EQ(cairo_scaled_font_status(font), CAIRO_STATUS_SUCCESS);
    FT_Face ft = cairo_ft_scaled_font_lock_face(font);
    ASSERT_NE(ft, nullptr);
    EXPECT_EQ(std::string(ft->family_name), "DejaVu Sans");
    EXPECT_EQ(std::string(ft->style_name), bold ? "Bold" : "Book");
    cairo_ft_scaled_font_unlock_face(font);
    cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options);
  }
}

}  // namespace
}  // namespace lakereport
