// Writes the program's icon 128 as a hicolor icon theme:
// DIR/hicolor/<w>x<h>/apps/orvane.png from 16 to 256 pixels, each size the
// icon group holds from its image with the most colours, the others drawn
// alike; and DIR/hicolor/scalable/apps/orvane.svg.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ui/artwork.h"
#include "ui/program_resources.h"
#include "ui/resource.h"

namespace {

// The sizes of the hicolor theme that the icon is installed at.
constexpr int THEME_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The image to show at each width: at equal width the richer one, as the
// window system chooses.
std::map<int, const win::IconImage*> ImagesBySize(const std::vector<win::IconImage>& group)
{
    std::map<int, const win::IconImage*> chosen;
    for (const win::IconImage& image : group) {
        const win::IconImage*& best = chosen[image.width];
        if (!best || image.colors > best->colors)
            best = &image;
    }
    return chosen;
}

// cairo keeps colours premultiplied by alpha; the icon's pixels are straight.
std::uint32_t Premultiplied(std::uint32_t argb)
{
    std::uint32_t a = argb >> 24;
    auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | channel(argb >> 16 & 0xFF) << 16 | channel(argb >> 8 & 0xFF) << 8 | channel(argb & 0xFF);
}

bool WritePng(const win::IconImage& image, const std::filesystem::path& file)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; y++) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width; x++)
            row[x] = Premultiplied(image.pixels[static_cast<size_t>(y) * image.width + x]);
    }
    cairo_surface_mark_dirty(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    win::ResourceSet resources = ProgramResources();
    auto group = resources.iconGroups.find(IDR_MAINFRAME);
    if (group == resources.iconGroups.end() || group->second.empty()) {
        std::fprintf(stderr, "%s: the program has no icon %d\n", argv[0], IDR_MAINFRAME);
        return 1;
    }
    // The sizes the icon group holds come from its own images, the others are drawn alike.
    std::map<int, const win::IconImage*> images = ImagesBySize(group->second);
    std::vector<win::IconImage> drawn;
    drawn.reserve(std::size(THEME_SIZES));
    for (int size : THEME_SIZES)
        if (!images.contains(size))
            images[size] = &drawn.emplace_back(ApplicationIconAt(size));
    for (const auto& [width, image] : images) {
        if (image->pixels.size() != static_cast<size_t>(image->width) * image->height) {
            std::fprintf(stderr, "%s: the %dx%d image of icon %d is incomplete\n", argv[0], image->width, image->height,
                         IDR_MAINFRAME);
            return 1;
        }
        std::string size = std::to_string(width) + "x" + std::to_string(image->height);
        std::filesystem::path folder = std::filesystem::path(argv[1]) / "hicolor" / size / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !WritePng(*image, folder / "orvane.png")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (folder / "orvane.png").c_str());
            return 1;
        }
    }
    std::filesystem::path scalable = std::filesystem::path(argv[1]) / "hicolor" / "scalable" / "apps";
    std::error_code error;
    std::filesystem::create_directories(scalable, error);
    std::ofstream svg(scalable / "orvane.svg");
    svg << ApplicationIconSvg();
    if (error || !svg.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], (scalable / "orvane.svg").c_str());
        return 1;
    }
    return 0;
}
