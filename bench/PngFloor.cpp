// The least that treating a PNG can cost on one thread: libpng decodes the
// whole picture into one buffer of rows as the file has them and encodes it
// again with corvane-apply's settings (zlib level 6, libpng's own choice of
// row filters, no interlace, the resolution kept), into a temporary name
// beside the output, renamed over it. bench/floors.sh measures
// corvane-apply on PNG against it.
//
// usage: corvane_pngfloor IN OUT

#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string temporary;

// A floor has nothing to save from a fault: it says so and leaves no
// temporary file behind.
[[noreturn]] void Fail(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "corvane_pngfloor: %s\n", message);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: corvane_pngfloor IN OUT\n");
        return 2;
    }
    const std::string output = argv[2];
    temporary = output + ".floor-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
    if (!in || !out)
        Fail(nullptr, "cannot open the input or the temporary output");
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop readInfo = reader ? png_create_info_struct(reader) : nullptr;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, nullptr);
    png_infop writeInfo = writer ? png_create_info_struct(writer) : nullptr;
    if (!readInfo || !writeInfo)
        Fail(nullptr, "no memory");
    png_init_io(reader, in);
    png_read_info(reader, readInfo);
    png_uint_32 width = 0, height = 0, perMetreX = 0, perMetreY = 0;
    int depth = 0, colour = 0, unit = 0;
    png_get_IHDR(reader, readInfo, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    png_set_interlace_handling(reader);
    png_read_update_info(reader, readInfo);
    const std::size_t stride = png_get_rowbytes(reader, readInfo);
    std::vector<png_byte> pixels(stride * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + stride * y;
    png_read_image(reader, rows.data());
    png_read_end(reader, nullptr);

    png_init_io(writer, out);
    png_set_compression_level(writer, 6);
    png_set_IHDR(writer, writeInfo, width, height, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (png_get_pHYs(reader, readInfo, &perMetreX, &perMetreY, &unit) != 0 && unit == PNG_RESOLUTION_METER)
        png_set_pHYs(writer, writeInfo, perMetreX, perMetreY, unit);
    png_write_info(writer, writeInfo);
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    if (std::fclose(out) != 0 || std::rename(temporary.c_str(), output.c_str()) != 0) {
        ::unlink(temporary.c_str());
        std::fprintf(stderr, "corvane_pngfloor: cannot write '%s'\n", output.c_str());
        return 1;
    }
    std::fclose(in);
    png_destroy_read_struct(&reader, &readInfo, nullptr);
    png_destroy_write_struct(&writer, &writeInfo);
    return 0;
}
