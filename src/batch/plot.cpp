#include "batch/plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "batch/curve_raster.h"
#include "batch/plot_fonts.h"
#include "batch/plot_scale.h"
#include "batch/png_image.h"
#include "core/display/display_text.h"
#include "core/text/textfile.h"

namespace lakereport {

namespace {

struct Colour {
  double r, g, b;
};
constexpr Colour kVolumeColour{0.0, 0.447, 0.698};  // blue and vermillion: told apart
constexpr Colour kAreaColour{0.835, 0.369, 0.0};    // also by colour-blind readers
constexpr Colour kInk{0.1, 0.1, 0.1};
constexpr Colour kGrey{0.35, 0.35, 0.35};
constexpr Colour kGrid{0.86, 0.86, 0.86};

// The frame of the chart, in points from the picture's top left corner.
constexpr double kLeft = 100;
constexpr double kRight = 756;
constexpr double kTop = 112;
constexpr double kBottom = 468;

// The text is in DejaVu Sans (picture_face), which has every character the
// picture uses (thin space, minus sign, superscripts).
constexpr double kTitleSize = 20;
constexpr double kLeastTitleSize = 10;
constexpr double kTextSize = 12;
constexpr double kTickSize = 11;
constexpr double kTickLength = 5;
constexpr double kMarkerRadius = 3.6;
constexpr double kCurveWidth = 1.6;
constexpr double kAreaDash[] = {6, 3};
constexpr int kMostTicks = 8;

// Units of the output per point: the strips the curves are reduced to.
constexpr double kVectorResolution = 4;
// A curve longer than this many times the frame's width and height together
// crosses the frame back and forth: it is drawn into a coverage mask of the
// frame, kRasterPixelsPerPoint pixels a point (the PNG's own pixels), whose
// time is that of the pixels covered and whose memory is fixed, where the
// stroke of the drawing library grows with the crossings of its lines.
constexpr double kMostStrokedFrames = 10;
constexpr double kRasterPixelsPerPoint = 1.5;
// The mask's margin around the frame, in points: room for the line's width.
// Whole pixels of the PNG, so that the mask lies on its pixels.
constexpr double kRasterMargin = 4;

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw RaisedError(std::string("cannot draw the picture: ") + cairo_status_to_string(status), FilePlace{});
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

void set_colour(cairo_t* cr, const Colour& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void set_font(cairo_t* cr, double size, bool bold = false) {
  cairo_set_font_face(cr, picture_face(bold));
  cairo_set_font_size(cr, size);
}

double text_width(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

enum class Align { Left, Centre, Right };

// Shows `text` with its baseline at `y`, starting, centred or ending at `x`.
void show_text(cairo_t* cr, const std::string& text, double x, double y, Align align) {
  const double w = text_width(cr, text);
  const double dx = align == Align::Left ? 0 : align == Align::Centre ? -w / 2 : -w;
  cairo_move_to(cr, x + dx, y);
  cairo_show_text(cr, text.c_str());
}

// A lake's name as the title: decoded as the window decodes it, with
// control characters (which no font draws) shown as blanks.
std::string title_text(const std::string& name) {
  std::string text = display_utf8(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

std::string grouped(std::uint64_t n) { return grouped_digits(std::to_string(n)); }

// What the picture shows, and how values map onto the frame.
struct Chart {
  std::string title;
  std::vector<CurvePoint> curve;
  std::vector<Row> marked;  // the report's rows, a padded row once
  std::uint64_t block_rows = 0;
  bool padded = false;
  CurveExtent extent;  // of the curve and the marks together
  AxisScale level, volume, area;

  double y(double v) const { return kBottom - (v - level.low) / (level.high - level.low) * (kBottom - kTop); }
  double x_volume(double v) const { return kLeft + (v - volume.low) / (volume.high - volume.low) * (kRight - kLeft); }
  double x_area(double v) const { return kRight - (v - area.low) / (area.high - area.low) * (kRight - kLeft); }
};

Chart chart_of(const WorkingData& data, const BlockCurve& curve) {
  if (data.RowTable.size() < static_cast<std::size_t>(kReportRows) + 1)
    throw std::logic_error("the picture needs the twenty rows of the report");
  Chart c;
  c.title = title_text(data.ReportLakeName);
  c.curve = curve.points();
  c.block_rows = curve.rows_seen();
  c.padded = data.RepeatNote;
  // A padded report repeats row n (the block's last) up to row 20.
  const std::size_t shown =
      c.padded ? std::clamp<std::size_t>(static_cast<std::size_t>(c.block_rows), 1, kReportRows) : kReportRows;
  c.marked.assign(data.RowTable.begin() + 1, data.RowTable.begin() + 1 + static_cast<std::ptrdiff_t>(shown));

  CurveExtent e{};
  if (const auto seen = curve.extent()) {
    e = *seen;
  } else {
    const Row& r = c.marked.front();
    e = {r.level, r.level, r.volume.to_double(), r.volume.to_double(), r.area.to_double(), r.area.to_double()};
  }
  for (const Row& r : c.marked) {
    e.level_min = std::min(e.level_min, r.level);
    e.level_max = std::max(e.level_max, r.level);
    e.volume_min = std::min(e.volume_min, r.volume.to_double());
    e.volume_max = std::max(e.volume_max, r.volume.to_double());
    e.area_min = std::min(e.area_min, r.area.to_double());
    e.area_max = std::max(e.area_max, r.area.to_double());
  }
  c.extent = e;
  // Levels are whole metres: no tick between two of them.
  c.level = round_scale(e.level_min, e.level_max, kMostTicks, 1);
  c.volume = round_scale(e.volume_min, e.volume_max, kMostTicks);
  c.area = round_scale(e.area_min, e.area_max, kMostTicks);
  return c;
}

// The coarsest scale needed so that the labels of a horizontal axis keep
// apart.
AxisScale fit_labels(cairo_t* cr, AxisScale scale, double min, double max) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    double widest = 0;
    const std::vector<double> ticks = scale.ticks();
    for (const double t : ticks) widest = std::max(widest, text_width(cr, scale.label(t)));
    if ((widest + 12) * static_cast<double>(ticks.size()) <= (kRight - kLeft) * 1.1) break;
    scale = coarser_scale(scale, min, max);
  }
  return scale;
}

void stroke_line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void draw_grid_and_ticks(cairo_t* cr, const Chart& c) {
  cairo_set_line_width(cr, 0.5);
  set_colour(cr, kGrid);
  for (const double t : c.level.ticks()) stroke_line(cr, kLeft, c.y(t), kRight, c.y(t));
  for (const double t : c.volume.ticks()) stroke_line(cr, c.x_volume(t), kTop, c.x_volume(t), kBottom);

  cairo_set_line_width(cr, 0.8);
  set_colour(cr, kInk);
  cairo_rectangle(cr, kLeft, kTop, kRight - kLeft, kBottom - kTop);
  cairo_stroke(cr);
  set_font(cr, kTickSize);
  double widest_level = 0;
  for (const double t : c.level.ticks()) {
    stroke_line(cr, kLeft - kTickLength, c.y(t), kLeft, c.y(t));
    show_text(cr, c.level.label(t), kLeft - kTickLength - 3, c.y(t) + 4, Align::Right);
    widest_level = std::max(widest_level, text_width(cr, c.level.label(t)));
  }
  for (const double t : c.volume.ticks()) {
    stroke_line(cr, c.x_volume(t), kBottom, c.x_volume(t), kBottom + kTickLength);
    show_text(cr, c.volume.label(t), c.x_volume(t), kBottom + kTickLength + 13, Align::Centre);
  }
  for (const double t : c.area.ticks()) {
    stroke_line(cr, c.x_area(t), kTop - kTickLength, c.x_area(t), kTop);
    show_text(cr, c.area.label(t), c.x_area(t), kTop - kTickLength - 4, Align::Centre);
  }

  set_font(cr, kTextSize, true);
  set_colour(cr, kVolumeColour);
  show_text(cr, "Volume, mln. m³", (kLeft + kRight) / 2, kBottom + 42, Align::Centre);
  set_colour(cr, kAreaColour);
  show_text(cr, "Area, thousand m²", (kLeft + kRight) / 2, kTop - 32, Align::Centre);
  set_colour(cr, kInk);
  cairo_save(cr);
  // Beside the widest level label, or nearer when the labels are short.
  cairo_translate(cr, std::clamp(kLeft - kTickLength - widest_level - 12, 12.0, 40.0), (kTop + kBottom) / 2);
  cairo_rotate(cr, -M_PI / 2);
  show_text(cr, "Level, m", 0, 0, Align::Centre);
  cairo_restore(cr);
}

void set_curve_style(cairo_t* cr, const Colour& colour, bool dashed) {
  set_colour(cr, colour);
  cairo_set_line_width(cr, kCurveWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_dash(cr, kAreaDash, dashed ? 2 : 0, 0);
}

void stroke_polyline(cairo_t* cr, const std::vector<PlotPoint>& line) {
  if (line.empty()) return;
  cairo_move_to(cr, line.front().x, line.front().y);
  // A lone point still shows as a dot with round caps.
  if (line.size() == 1) cairo_line_to(cr, line.front().x, line.front().y);
  for (std::size_t i = 1; i < line.size(); ++i) cairo_line_to(cr, line[i].x, line[i].y);
  cairo_stroke(cr);
}

// The curve in `colour` through the coverage `mask` of the frame.
void paint_mask(cairo_t* cr, CoverageMask& mask, const Colour& colour) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, mask.width());
  if (stride != mask.width()) throw std::logic_error("a coverage mask of a width that is no multiple of 4");
  const Surface surface(
      cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_A8, mask.width(), mask.height(), stride));
  check(cairo_surface_status(surface.get()));
  // An SVG holds the mask as the PNG file that cairo would write of it:
  // written here with quicker filtering, it is taken as it is.
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_SVG) {
    if (std::optional<std::string> png = png_of_mask(mask.data(), mask.width(), mask.height(), stride)) {
      auto file = std::make_unique<std::string>(std::move(*png));
      const auto* bytes = reinterpret_cast<const unsigned char*>(file->data());
      check(cairo_surface_set_mime_data(surface.get(), CAIRO_MIME_TYPE_PNG, bytes, file->size(),
                                        [](void* held) { delete static_cast<std::string*>(held); }, file.get()));
      file.release();  // the surface's now, until cairo lets it go
    }
  }
  cairo_save(cr);
  set_colour(cr, colour);
  cairo_translate(cr, kLeft - kRasterMargin, kTop - kRasterMargin);
  cairo_scale(cr, 1 / kRasterPixelsPerPoint, 1 / kRasterPixelsPerPoint);
  cairo_mask_surface(cr, surface.get(), 0, 0);
  cairo_restore(cr);
  check(cairo_status(cr));
}

void draw_curves(cairo_t* cr, const Chart& c, double resolution) {
  std::vector<PlotPoint> volume, area;
  volume.reserve(c.curve.size());
  area.reserve(c.curve.size());
  for (const CurvePoint& p : c.curve) {
    volume.push_back({c.x_volume(p.volume), c.y(p.level)});
    area.push_back({c.x_area(p.area), c.y(p.level)});
  }
  // The scales hold every row, so the curves need no clipping.
  area = reduce_to_strips(area, 1 / resolution);
  volume = reduce_to_strips(volume, 1 / resolution);
  const double most = kMostStrokedFrames * ((kRight - kLeft) + (kBottom - kTop));
  if (!polyline_longer_than(area, most) && !polyline_longer_than(volume, most)) {
    set_curve_style(cr, kAreaColour, true);
    stroke_polyline(cr, area);
    set_curve_style(cr, kVolumeColour, false);
    stroke_polyline(cr, volume);
    return;
  }
  // Whole pixels of the PNG, and a width of a multiple of 4 bytes.
  const auto pixels = [](double points) {
    return static_cast<int>(std::ceil((points + 2 * kRasterMargin) * kRasterPixelsPerPoint / 4)) * 4;
  };
  const PlotPoint origin{kLeft - kRasterMargin, kTop - kRasterMargin};
  const Dashes dashes{kAreaDash[0], kAreaDash[1]};
  // The volume's curve is painted over the area's: what it covers fully
  // of the area's is not drawn.
  // The curves lie in the frame, which the masks' tiles are laid on: the
  // tiles inside it fill, those of the margin, which only the lines' edges
  // reach, do not.
  const auto frame_pixel = [](double points) { return static_cast<int>(std::lround(points * kRasterPixelsPerPoint)); };
  const auto lay_tiles = [&](CoverageMask& mask) {
    mask.lay_tiles_on_frame(frame_pixel(kRasterMargin), frame_pixel(kRasterMargin),
                            frame_pixel(kRasterMargin + kRight - kLeft), frame_pixel(kRasterMargin + kBottom - kTop));
  };
  CoverageMask volume_mask(pixels(kRight - kLeft), pixels(kBottom - kTop), kRasterPixelsPerPoint, origin);
  lay_tiles(volume_mask);
  volume_mask.fill_cores(volume, kCurveWidth);
  volume_mask.stroke(volume, kCurveWidth);
  CoverageMask area_mask(pixels(kRight - kLeft), pixels(kBottom - kTop), kRasterPixelsPerPoint, origin);
  lay_tiles(area_mask);
  area_mask.stroke(area, kCurveWidth, &dashes, &volume_mask);
  paint_mask(cr, area_mask, kAreaColour);
  paint_mask(cr, volume_mask, kVolumeColour);
}

void add_circle(cairo_t* cr, double x, double y) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, kMarkerRadius, 0, 2 * M_PI);
  cairo_close_path(cr);
}

void add_square(cairo_t* cr, double x, double y) {
  const double half = kMarkerRadius * 0.9;
  cairo_rectangle(cr, x - half, y - half, 2 * half, 2 * half);
}

// Fills the path in `colour` with a thin white edge that keeps markers
// apart from the curve under them. The markers of one series are one path.
void fill_markers(cairo_t* cr, const Colour& colour) {
  set_colour(cr, colour);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 0.8);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_stroke(cr);
}

void draw_markers(cairo_t* cr, const Chart& c) {
  for (const Row& r : c.marked) add_square(cr, c.x_area(r.area.to_double()), c.y(r.level));
  fill_markers(cr, kAreaColour);
  for (const Row& r : c.marked) add_circle(cr, c.x_volume(r.volume.to_double()), c.y(r.level));
  fill_markers(cr, kVolumeColour);
}

void draw_legend_and_caption(cairo_t* cr, const Chart& c) {
  set_font(cr, kTickSize);
  const std::string volume_text = "Volume, mln. m³ (lower scale)";
  const std::string area_text = "Area, thousand m² (upper scale)";
  constexpr double kSample = 34;
  constexpr double kGap = 8;
  constexpr double kBetween = 36;
  const double width = 2 * (kSample + kGap) + text_width(cr, volume_text) + kBetween + text_width(cr, area_text);
  double x = (kPictureWidth - width) / 2;
  constexpr double kBaseline = 540;
  const double mid = kBaseline - 4;
  for (const bool is_volume : {true, false}) {
    const Colour& colour = is_volume ? kVolumeColour : kAreaColour;
    set_curve_style(cr, colour, !is_volume);
    stroke_line(cr, x, mid, x + kSample, mid);
    if (is_volume) {
      add_circle(cr, x + kSample / 2, mid);
    } else {
      add_square(cr, x + kSample / 2, mid);
    }
    fill_markers(cr, colour);
    set_colour(cr, kInk);
    const std::string& text = is_volume ? volume_text : area_text;
    show_text(cr, text, x + kSample + kGap, kBaseline, Align::Left);
    x += kSample + kGap + text_width(cr, text) + kBetween;
  }

  set_font(cr, kTickSize);
  set_colour(cr, kGrey);
  const std::string marks = "Marks: the " + std::to_string(kReportRows) + " rows of the report.";
  const std::string rows = c.block_rows == 1 ? "the 1 row" : "all " + grouped(c.block_rows) + " rows";
  show_text(cr, c.block_rows == 0 ? marks : "Curves: " + rows + " of the block.  " + marks, kPictureWidth / 2.0, 568,
            Align::Centre);
  if (c.padded) {
    const std::string more = std::to_string(kReportRows - static_cast<int>(c.marked.size()));
    const std::string why =
        c.block_rows == 0
            ? "The block has no data rows: the report's " + std::to_string(kReportRows) +
                  " rows are all zero, marked once."
            : "The block has only " + grouped(c.block_rows) + (c.block_rows == 1 ? " row" : " rows") +
                  ": the report repeats its last row (level " + std::to_string(c.marked.back().level) + " m) " + more +
                  (more == "1" ? " time" : " times") + "; it is marked once.";
    show_text(cr, why, kPictureWidth / 2.0, 586, Align::Centre);
  }
}

void draw_title(cairo_t* cr, const Chart& c) {
  set_colour(cr, kInk);
  double size = kTitleSize;
  set_font(cr, size, true);
  const double room = kPictureWidth - 40;
  const double width = text_width(cr, c.title);
  if (width > room) {
    size = std::max(kLeastTitleSize, size * room / width);
    set_font(cr, size, true);
  }
  show_text(cr, c.title, kPictureWidth / 2.0, 36, Align::Centre);
}

void draw_chart(cairo_t* cr, Chart c, double resolution) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  set_font(cr, kTickSize);
  c.volume = fit_labels(cr, c.volume, c.extent.volume_min, c.extent.volume_max);
  c.area = fit_labels(cr, c.area, c.extent.area_min, c.extent.area_max);
  draw_title(cr, c);
  draw_grid_and_ticks(cr, c);
  draw_curves(cr, c, resolution);
  draw_markers(cr, c);
  draw_legend_and_caption(cr, c);
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void draw_on(cairo_surface_t* surface, const Chart& chart, double scale, double resolution) {
  check(cairo_surface_status(surface));
  const Context cr(cairo_create(surface));
  cairo_scale(cr.get(), scale, scale);
  draw_chart(cr.get(), chart, resolution);
  check(cairo_status(cr.get()));
}

// cairo names the SVG's drawing after a count of all the surfaces the
// process has made ("surface6" in the second picture of a run); the group is
// named "surface1", as in the first, so that a picture does not depend on
// what the process drew before it. Nothing refers to the name.
void name_drawing_stably(std::string& svg) {
  const std::string start = "<g id=\"surface";
  const auto at = svg.find(start);
  if (at == std::string::npos || svg.find("#surface") != std::string::npos) return;
  const auto digits = at + start.size();
  const auto end = svg.find('"', digits);
  if (end != std::string::npos) svg.replace(digits, end - digits, "1");
}

// cairo names an SVG's images after the count of surfaces too ("image16"
// for the mask of a curve in the fourth picture of a run): they are named
// "image1", "image2", ... in the order they are defined, with every
// reference to them, so that a picture does not depend on what the
// process drew before it.
void name_images_stably(std::string& svg) {
  const std::string start = "id=\"image";
  std::vector<std::pair<std::string, std::string>> names;  // cairo's, ours
  for (auto at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    const auto digits = at + start.size();
    const auto end = svg.find('"', digits);
    if (end == std::string::npos) break;
    names.emplace_back(svg.substr(digits, end - digits), std::to_string(names.size() + 1));
  }
  if (names.empty()) return;
  std::string named;
  named.reserve(svg.size());
  std::size_t from = 0;
  // A name (id="image5") or a reference (href="#image5"); the images' own
  // data hold neither a '#' nor a '"' before their end.
  for (auto at = svg.find("image", from); at != std::string::npos; at = svg.find("image", at + 1)) {
    if (at == 0 || (svg[at - 1] != '#' && svg[at - 1] != '"')) continue;
    const auto digits = at + 5;
    auto end = digits;
    while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
    if (end == digits || end >= svg.size() || svg[end] != '"') continue;
    const std::string number = svg.substr(digits, end - digits);
    for (const auto& [theirs, ours] : names) {
      if (theirs != number) continue;
      named.append(svg, from, digits - from);
      named += ours;
      from = end;
      break;
    }
  }
  named.append(svg, from, std::string::npos);
  svg = std::move(named);
}

// The pixels of a PNG picture, zero as cairo's own image surface's are, in
// pages mapped in one call before they are drawn on rather than one page
// fault at a time as the drawing first reaches each.
struct ImageMemory {
  int width, height, stride;
  unsigned char* pixels;

  ImageMemory(int w, int h) : width(w), height(h), stride(cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w)) {
    void* mapped = mmap(nullptr, size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    pixels = static_cast<unsigned char*>(mapped);
  }
  ImageMemory(const ImageMemory&) = delete;
  ImageMemory& operator=(const ImageMemory&) = delete;
  ~ImageMemory() { munmap(pixels, size()); }
  std::size_t size() const { return static_cast<std::size_t>(stride) * static_cast<std::size_t>(height); }
};

// The memory a picture may take while it is drawn, with room to spare: the
// curves' masks, a PNG's image and file, the fonts.
constexpr std::size_t kDrawingRoom = std::size_t{32} << 20;

// cairo does not come back from every allocation that fails (a scan
// converter that jumps through a jump buffer it has not set yet, a surface
// that follows a null pointer as it finishes): a picture, whose memory is
// bounded whatever the block, is drawn only once that much memory has been
// had and given back.
void make_room() {
  void* room = std::malloc(kDrawingRoom);
  if (room == nullptr) throw std::bad_alloc();
  std::free(room);
}

}  // namespace

std::string draw_block_picture(const WorkingData& data, const BlockCurve& curve, PictureFormat format) {
  make_room();
  const Chart chart = chart_of(data, curve);
  std::string bytes;
  switch (format) {
    case PictureFormat::Svg: {
      const Surface s(cairo_svg_surface_create_for_stream(append_bytes, &bytes, kPictureWidth, kPictureHeight));
      cairo_svg_surface_restrict_to_version(s.get(), CAIRO_SVG_VERSION_1_1);
      draw_on(s.get(), chart, 1, kVectorResolution);
      cairo_surface_finish(s.get());
      check(cairo_surface_status(s.get()));
      name_drawing_stably(bytes);
      name_images_stably(bytes);
      break;
    }
    case PictureFormat::Pdf: {
      const Surface s(cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kPictureWidth, kPictureHeight));
      // An empty date leaves out the creation date that cairo would take
      // from the clock, so that the same data give the same file.
      cairo_pdf_surface_set_metadata(s.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
      cairo_pdf_surface_set_metadata(s.get(), CAIRO_PDF_METADATA_TITLE, chart.title.c_str());
      cairo_pdf_surface_set_metadata(s.get(), CAIRO_PDF_METADATA_CREATOR, "lakereport-batch");
      draw_on(s.get(), chart, 1, kVectorResolution);
      cairo_surface_finish(s.get());
      check(cairo_surface_status(s.get()));
      break;
    }
    case PictureFormat::Png: {
      const ImageMemory image(static_cast<int>(kPictureWidth * kPngPixelsPerPoint),
                              static_cast<int>(kPictureHeight * kPngPixelsPerPoint));
      const Surface s(cairo_image_surface_create_for_data(image.pixels, CAIRO_FORMAT_RGB24, image.width, image.height,
                                                          image.stride));
      draw_on(s.get(), chart, kPngPixelsPerPoint, kPngPixelsPerPoint);
      cairo_surface_flush(s.get());
      check(cairo_surface_status(s.get()));
      std::optional<std::string> png =
          png_of_image(cairo_image_surface_get_data(s.get()), cairo_image_surface_get_width(s.get()),
                       cairo_image_surface_get_height(s.get()), cairo_image_surface_get_stride(s.get()));
      if (!png) throw RaisedError("cannot draw the picture: the PNG file could not be made", FilePlace{});
      bytes = std::move(*png);
      break;
    }
  }
  return bytes;
}

namespace {

char* malloc_copy(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
  }
  return copy;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) DrawnPicture lakereport_draw_block_picture(
    const WorkingData& data, const BlockCurve& curve, PictureFormat format) noexcept {
  DrawnPicture drawn;
  try {
    const std::string bytes = draw_block_picture(data, curve, format);
    drawn.bytes = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (drawn.bytes == nullptr) throw std::bad_alloc();
    std::memcpy(drawn.bytes, bytes.data(), bytes.size());
    drawn.size = bytes.size();
  } catch (const RaisedError& e) {
    drawn.failure = DrawnPicture::kRaised;
    drawn.message = malloc_copy(e.what());
  } catch (const std::bad_alloc&) {
    drawn.failure = DrawnPicture::kOutOfMemory;
  } catch (const std::exception& e) {
    drawn.failure = DrawnPicture::kOther;
    drawn.message = malloc_copy(e.what());
  }
  return drawn;
}

}  // namespace lakereport
