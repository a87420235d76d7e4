// Drawn in code: a shield holding a heart, the sign of a cleaner for a
// worm that came as a love letter.
#include "ui/artwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using win::BitmapResource;
using win::IconImage;

namespace {

// A colour whose channels are meant to lie from 0 to 255. Hex packs it as 0xRRGGBB, so {20, 70,
// 210} gives 0x1446d2.
struct Rgb {
    int r, g, b;
    unsigned Hex() const { return static_cast<unsigned>(r << 16 | g << 8 | b); }
};

// The sixteen colours that the 16-colour icons are drawn from. DrawIcon picks entries by index,
// and Nearest16 snaps any other colour to one of them.
constexpr Rgb VGA[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// u and v run from 0 to 1 over the picture, v downwards.
bool InShield(double u, double v)
{
    if (v < 0.06 || v > 0.96)
        return false;
    // Down to 0.55 the half width is a constant 0.38, so u runs from 0.12 to 0.88. Below that it
    // shrinks along a quarter ellipse to zero at 0.96. For example, v = 0.796 gives (v − 0.55) /
    // 0.41 = 0.6 and a half width of 0.38 × √(1 − 0.36) = 0.304.
    double half = v < 0.55 ? 0.38 : 0.38 * std::sqrt(std::max(0.0, 1.0 - std::pow((v - 0.55) / 0.41, 2)));
    return std::abs(u - 0.5) <= half;
}

bool InHeart(double u, double v)
{
    // Maps the point to heart units centred at (0.5, 0.47), with 0.22 picture units to one and y
    // flipped to run upwards. It then tests the sign of (x² + y² − 1)³ − x²y³, which is at most
    // zero inside the curve; the centre gives −1.
    double x = (u - 0.5) / 0.22;
    double y = (0.47 - v) / 0.22;
    double a = x * x + y * y - 1.0;
    return a * a * a - x * x * y * y * y <= 0.0;
}

bool OnEdge(double u, double v, double step)
{
    // A shield point counts as edge when any of its four neighbours one pixel step away lies
    // outside the shield, which gives an outline about one pixel wide.
    return !InShield(u - step, v) || !InShield(u + step, v) || !InShield(u, v - step) || !InShield(u, v + step);
}

std::uint32_t Opaque(Rgb c)
{
    // Puts full alpha in the top byte over the 0xRRGGBB colour; pixels left at 0 stay fully
    // transparent.
    return 0xFF000000u | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

Rgb Nearest16(Rgb c)
{
    // Picks the entry at the smallest squared RGB distance; the strict comparison means a tie
    // keeps the earlier entry.
    const Rgb* best = &VGA[0];
    int bestDistance = 1 << 30;
    for (const Rgb& p : VGA) {
        int d = (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
        if (d < bestDistance) {
            bestDistance = d;
            best = &p;
        }
    }
    return *best;
}

Rgb ShieldColour(double u, double v, int colours)
{
    // With sixteen colours the shield is two flat halves split at u = 0.5. Otherwise the colour
    // darkens downwards and the left half is lighter by 20 red, 40 green and 20 blue. At v = 0.5
    // the left is {40, 90, 185} and the right {20, 50, 165}.
    if (colours == 16)
        return u < 0.5 ? VGA[12] : VGA[4];
    int light = u < 0.5 ? 40 : 0;
    return {20 + light / 2, static_cast<int>(70 - 40 * v) + light, static_cast<int>(210 - 90 * v) + light / 2};
}

Rgb HeartColour(double u, double v, int colours)
{
    // Both branches put a highlight on the heart's upper left (u below 0.42 and v below 0.42 or
    // 0.40). The rest darkens downwards, reaching red 195 at v = 0.5.
    if (colours == 16)
        return (u < 0.42 && v < 0.42) ? VGA[15] : VGA[9];
    if (u < 0.42 && v < 0.40)
        return {255, 190, 200};
    return {static_cast<int>(235 - 80 * v), 30, 50};
}

IconImage DrawIcon(int size, int colours)
{
    IconImage image;
    image.width = size;
    image.height = size;
    image.colors = colours;
    // Every pixel starts at 0 and only those whose centre falls in the shield are painted; the
    // outline wins over the heart, and the heart over the shield fill.
    image.pixels.assign(static_cast<size_t>(size) * size, 0);
    double step = 1.0 / size;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            double u = (x + 0.5) * step;
            double v = (y + 0.5) * step;
            if (!InShield(u, v))
                continue;
            Rgb c;
            if (OnEdge(u, v, step))
                c = colours == 16 ? VGA[0] : Rgb{0, 0, 40};
            else if (InHeart(u, v))
                c = HeartColour(u, v, colours);
            else
                c = ShieldColour(u, v, colours);
            // In the 16-colour images each colour is snapped to the palette before it is stored
            // fully opaque.
            image.pixels[static_cast<size_t>(y) * size + x] = Opaque(colours == 16 ? Nearest16(c) : c);
        }
    }
    return image;
}

// The heart's outline: along each direction from its centre, the radius where
// the curve of InHeart is met, found by halving.
double HeartRadius(double angle)
{
    double x = std::cos(angle), y = std::sin(angle);
    auto inside = [&](double r) {
        double a = r * r - 1.0;
        return a * a * a - std::pow(r * x, 2) * std::pow(r * y, 3) <= 0.0;
    };
    // Bisects the ray between radius 0, where the test gives −1 and so lies inside, and radius 2.
    // After 40 halvings the bracket is 2/2⁴⁰ wide, and low is the last radius found inside.
    double low = 0, high = 2;
    for (int i = 0; i < 40; i++)
        (inside((low + high) / 2) ? low : high) = (low + high) / 2;
    return low;
}

// An SVG path through points given in picture units (0 to 1), scaled to 256.
std::string PathOf(const std::vector<std::pair<double, double>>& points)
{
    std::string path;
    char point[48];
    // The first point opens the path with M and each later one draws a line with L, with two
    // decimals after scaling, so (0.5, 0.47) becomes "M128.00,120.32 ". The closing Z joins the
    // last point back to the first.
    for (size_t i = 0; i < points.size(); i++) {
        std::snprintf(point, sizeof point, "%c%.2f,%.2f ", i ? 'L' : 'M', points[i].first * 256,
                      points[i].second * 256);
        path += point;
    }
    return path + "Z";
}

// The scalable picture, which the theme's drawn sizes follow: the shield
// filled with a gradient from top to bottom and outlined, its left half
// lightened, and the heart filled with a gradient of its own.
constexpr Rgb SHIELD_TOP = {20, 70, 210};
constexpr Rgb SHIELD_BOTTOM = {20, 30, 120};
constexpr Rgb HEART_TOP = {235, 30, 50};
constexpr Rgb HEART_BOTTOM = {180, 30, 50};
constexpr Rgb OUTLINE = {0, 0, 40};
constexpr double OUTLINE_WIDTH = 8.0 / 256;  // centred on the shield's edge, in picture units
constexpr double LIGHT_OPACITY = 0.12;       // of the white over the left half

// The shield's outline: straight sides down to 0.55, then a half ellipse to
// the point at 0.96.
std::vector<std::pair<double, double>> ShieldOutline()
{
    std::vector<std::pair<double, double>> shield;
    // Lays out the right side from v = 0.55 down to the point in 41 steps, using the ellipse
    // InShield uses. It then mirrors those first 41 entries in reverse, by index, to climb the
    // left side. The top corners at v = 0.06 go first and last, so the straight sides and the top
    // edge are single segments.
    for (int i = 0; i <= 40; i++) {
        double v = 0.55 + 0.41 * i / 40.0;
        shield.emplace_back(0.5 + 0.38 * std::sqrt(std::max(0.0, 1.0 - std::pow((v - 0.55) / 0.41, 2))), v);
    }
    for (int i = 40; i >= 0; i--)
        shield.emplace_back(1.0 - shield[i].first, shield[i].second);
    shield.insert(shield.begin(), {0.88, 0.06});
    shield.emplace_back(0.12, 0.06);
    return shield;
}

std::vector<std::pair<double, double>> HeartOutline()
{
    std::vector<std::pair<double, double>> heart;
    // Places 180 points, one every 2 degrees, at HeartRadius scaled by 0.22 about (0.5, 0.47). The
    // sine is subtracted because v runs downwards, as in InHeart.
    for (int i = 0; i < 180; i++) {
        double angle = 2 * M_PI * i / 180, r = HeartRadius(angle) * 0.22;
        heart.emplace_back(0.5 + r * std::cos(angle), 0.47 - r * std::sin(angle));
    }
    return heart;
}

Rgb Between(Rgb from, Rgb to, double t)
{
    // t is clamped to 0–1 and each channel is rounded, so halfway between 235 and 180 gives 207.5,
    // which rounds to 208.
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

// Whether a point lies within `reach` of the shield's edge, on either side.
bool NearShieldEdge(double u, double v, double reach)
{
    // Probes sixteen points on a circle of radius reach. Any probe that falls on the other side of
    // the shield's edge from the point itself puts the point within the band.
    constexpr int DIRECTIONS = 16;
    bool inside = InShield(u, v);
    for (int i = 0; i < DIRECTIONS; i++) {
        double angle = 2 * M_PI * i / DIRECTIONS;
        if (InShield(u + reach * std::cos(angle), v + reach * std::sin(angle)) != inside)
            return true;
    }
    return false;
}

// The colour of the scalable picture at one point; false where it is clear.
bool ScalableColour(double u, double v, double heartTop, double heartBottom, Rgb& colour)
{
    // The heart is tested first so it covers the outline and the shield, as the SVG draws it last.
    // Its gradient runs from the heart's highest to its lowest point, the bounding box an SVG
    // gradient spans.
    if (InHeart(u, v)) {
        colour = Between(HEART_TOP, HEART_BOTTOM, (v - heartTop) / (heartBottom - heartTop));
        return true;
    }
    bool inside = InShield(u, v);
    // The band reaches half the outline width to each side of the edge, matching a stroke centred
    // on the path; the shield's gradient spans its own 0.06 to 0.96.
    bool onOutline = NearShieldEdge(u, v, OUTLINE_WIDTH / 2);
    if (!inside && !onOutline)
        return false;
    colour = onOutline ? OUTLINE : Between(SHIELD_TOP, SHIELD_BOTTOM, (v - 0.06) / 0.90);
    // Only points inside the shield on its left are lightened, including outline points that
    // overlap it. This matches the white rectangle that the SVG clips to the shield's path.
    if (inside && u < 0.5)
        colour = Between(colour, {255, 255, 255}, LIGHT_OPACITY);
    return true;
}

// The scalable picture drawn at `size`, each pixel the average of a grid of
// samples, so that its edges are smooth as the SVG's are.
IconImage DrawScalable(int size)
{
    constexpr int SAMPLES = 4;  // a side of each pixel's grid
    // The heart's top and bottom are taken once from its outline points, as the smallest and
    // largest v, for ScalableColour's gradient.
    std::vector<std::pair<double, double>> heart = HeartOutline();
    auto [top, bottom] = std::minmax_element(heart.begin(), heart.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
    IconImage image;
    image.width = size;
    image.height = size;
    image.colors = 256;
    image.pixels.assign(static_cast<size_t>(size) * size, 0);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            int covered = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < SAMPLES; sy++) {
                for (int sx = 0; sx < SAMPLES; sx++) {
                    Rgb c;
                    // Samples sit at the centres of a 4 × 4 grid within the pixel; a sample in
                    // clear space adds nothing.
                    if (!ScalableColour((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size,
                                        top->second, bottom->second, c))
                        continue;
                    covered++;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            if (covered == 0)
                continue;
            // Alpha is the covered share of the 16 samples, rounded: 8 covered gives (2040 + 8) /
            // 16 = 128, and 16 gives 255. The colour is the mean of the covered samples only, so
            // it is not premultiplied.
            auto alpha = static_cast<std::uint32_t>((covered * 255 + SAMPLES * SAMPLES / 2) / (SAMPLES * SAMPLES));
            image.pixels[static_cast<size_t>(y) * size + x] =
                alpha << 24 | static_cast<std::uint32_t>(r / covered) << 16 |
                static_cast<std::uint32_t>(g / covered) << 8 | static_cast<std::uint32_t>(b / covered);
        }
    }
    return image;
}

// 5 x 7 capitals for the logo's lettering, one row a byte, high bit left.
struct Glyph {
    char letter;
    std::uint8_t rows[7];
};

constexpr Glyph GLYPHS[] = {
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
};

const Glyph& GlyphOf(char letter)
{
    // A letter that is not in the table is drawn as the first glyph.
    for (const Glyph& g : GLYPHS)
        if (g.letter == letter)
            return g;
    return GLYPHS[0];
}

// Palette of the logo: 0-63 the background ramp, then the fixed colours.
constexpr std::uint8_t WHITE = 64;
constexpr std::uint8_t SHIELD_EDGE = 65;
constexpr std::uint8_t SHIELD_FILL = 66;
constexpr std::uint8_t HEART = 67;

}  // namespace

std::vector<IconImage> ApplicationIconImages()
{
    return {DrawIcon(32, 16), DrawIcon(32, 256), DrawIcon(48, 256), DrawIcon(16, 16)};
}

IconImage ApplicationIconAt(int size)
{
    return DrawScalable(size);
}

std::string ApplicationIconSvg()
{
    std::vector<std::pair<double, double>> shield = ShieldOutline();
    char colours[160];
    // Each gradient's two stops are written as #rrggbb from the same constants the raster drawing
    // uses, so both pictures share their colours. The buffer is reused for the heart's stops.
    std::snprintf(colours, sizeof colours,
                  "<stop offset=\"0\" stop-color=\"#%06x\"/><stop offset=\"1\" stop-color=\"#%06x\"/>",
                  SHIELD_TOP.Hex(), SHIELD_BOTTOM.Hex());
    std::string shieldStops = colours;
    std::snprintf(colours, sizeof colours,
                  "<stop offset=\"0\" stop-color=\"#%06x\"/><stop offset=\"1\" stop-color=\"#%06x\"/>", HEART_TOP.Hex(),
                  HEART_BOTTOM.Hex());
    std::string heartStops = colours;
    char stroke[64];
    // The stroke width goes back to units of the 256-wide viewBox, 8 here, and %g writes the
    // opacity as 0.12.
    std::snprintf(stroke, sizeof stroke, "stroke=\"#%06x\" stroke-width=\"%g\"", OUTLINE.Hex(), OUTLINE_WIDTH * 256);
    char light[32];
    std::snprintf(light, sizeof light, "%g", LIGHT_OPACITY);
    // The shield path carries the stroke and its gradient. The white rectangle over x 0 to 128 is
    // clipped to the same path, so only the shield's left half is lightened. The heart comes last
    // and is drawn over everything.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
           "  <defs>\n"
           "    <linearGradient id=\"shield\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
           "      " +
           shieldStops +
           "\n"
           "    </linearGradient>\n"
           "    <linearGradient id=\"heart\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
           "      " +
           heartStops +
           "\n"
           "    </linearGradient>\n"
           "    <clipPath id=\"outline\"><path d=\"" +
           PathOf(shield) +
           "\"/></clipPath>\n"
           "  </defs>\n"
           "  <path d=\"" +
           PathOf(shield) + "\" fill=\"url(#shield)\" " + stroke +
           "/>\n"
           "  <rect x=\"0\" y=\"0\" width=\"128\" height=\"256\" fill=\"#ffffff\" opacity=\"" +
           light +
           "\"\n"
           "        clip-path=\"url(#outline)\"/>\n"
           "  <path d=\"" +
           PathOf(HeartOutline()) +
           "\" fill=\"url(#heart)\"/>\n"
           "</svg>\n";
}

BitmapResource TrevascoLogoBitmap()
{
    BitmapResource bitmap;
    bitmap.width = 75;
    bitmap.height = 21;
    // Entries 0 to 63 form the ramp, entry i being red 10 + i/2, green 40 + i and blue 120 + 2i,
    // so entry 63 is {41, 103, 246}. Entries after the four named ones stay 0.
    bitmap.palette.assign(256, 0);
    for (int i = 0; i < 64; i++)
        bitmap.palette[i] = static_cast<std::uint32_t>((10 + i / 2) << 16 | (40 + i) << 8 | (120 + i * 2));
    bitmap.palette[WHITE] = 0xFFFFFF;
    bitmap.palette[SHIELD_EDGE] = 0x000028;
    bitmap.palette[SHIELD_FILL] = 0xC0D8FF;
    bitmap.palette[HEART] = 0xE0203A;

    bitmap.indexes.resize(75 * 21);
    // The background runs the ramp from left to right: x × 63 / 74 gives index 0 at x = 0, 31 at x
    // = 37 and 63 at x = 74.
    for (int y = 0; y < 21; y++)
        for (int x = 0; x < 75; x++)
            bitmap.indexes[y * 75 + x] = static_cast<std::uint8_t>(x * 63 / 74);

    // The shield, 15 x 17, at the left.
    for (int y = 0; y < 17; y++) {
        // Each pixel is mapped to 0–1 along both axes, so the shield is stretched to fill its 15 ×
        // 17 box. The box is placed 3 pixels from the left and 2 from the top, on rows 2 to 18.
        for (int x = 0; x < 15; x++) {
            double u = (x + 0.5) / 15.0;
            double v = (y + 0.5) / 17.0;
            if (!InShield(u, v))
                continue;
            std::uint8_t index = OnEdge(u, v, 1.0 / 15) ? SHIELD_EDGE : InHeart(u, v) ? HEART : SHIELD_FILL;
            bitmap.indexes[(y + 2) * 75 + x + 3] = index;
        }
    }

    // The name, in white capitals.
    const char* name = "TREVASCO";
    // Letters are 6 pixels apart (5 wide plus a gap), starting at x = 22 on rows 7 to 13. The
    // eighth letter spans x = 64 to 68, inside the 75-pixel width. Column c tests bit 0x10 >> c,
    // so column 4 tests 0x01.
    for (int i = 0; name[i] != '\0'; i++) {
        const Glyph& glyph = GlyphOf(name[i]);
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (glyph.rows[row] & (0x10 >> col))
                    bitmap.indexes[(7 + row) * 75 + 22 + i * 6 + col] = WHITE;
    }
    return bitmap;
}
