// The least that treating a JPEG can cost without overlapping its steps:
// libjpeg-turbo decodes the whole picture into one buffer of BGR rows and
// encodes it again with corvane-apply's settings (quality 92, every colour
// sample kept from quality 90 up, neither optimised nor progressive, its
// Exif block and colour profile kept, its density when it has one),
// streamed into a temporary name beside the output and renamed over it.
// bench/floors.sh measures corvane-apply on JPEG against it.
//
// usage: corvane_jpegfloor IN OUT [QUALITY]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string temporary;

// A floor has nothing to save from a fault: libjpeg's message, and no
// temporary file left behind.
[[noreturn]] void Fail(j_common_ptr info)
{
    (*info->err->output_message)(info);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: corvane_jpegfloor IN OUT [QUALITY]\n");
        return 2;
    }
    const int quality = argc == 4 ? std::atoi(argv[3]) : 92;
    const std::string output = argv[2];
    temporary = output + ".floor-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
    if (!in || !out) {
        std::fprintf(stderr, "corvane_jpegfloor: cannot open '%s' or '%s'\n", argv[1], temporary.c_str());
        ::unlink(temporary.c_str());
        return 1;
    }
    jpeg_error_mgr errors{};
    jpeg_decompress_struct source{};
    source.err = jpeg_std_error(&errors);
    errors.error_exit = Fail;
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, in);
    jpeg_save_markers(&source, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&source, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&source, TRUE);
    source.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&source);
    const std::size_t stride = std::size_t{source.output_width} * 3;
    std::vector<JSAMPLE> pixels(stride * source.output_height);
    while (source.output_scanline < source.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, source.output_height - source.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels.data() + stride * (source.output_scanline + i);
        jpeg_read_scanlines(&source, rows, count);
    }

    jpeg_compress_struct target{};
    target.err = &errors;
    jpeg_create_compress(&target);
    jpeg_stdio_dest(&target, out);
    target.image_width = source.output_width;
    target.image_height = source.output_height;
    target.input_components = 3;
    target.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&target);
    jpeg_set_quality(&target, quality, TRUE);
    target.comp_info[0].h_samp_factor = quality >= 90 ? 1 : 2;
    target.comp_info[0].v_samp_factor = quality >= 90 ? 1 : 2;
    if (source.saw_JFIF_marker && source.density_unit != 0) {
        target.density_unit = source.density_unit;
        target.X_density = source.X_density;
        target.Y_density = source.Y_density;
    }
    jpeg_start_compress(&target, TRUE);
    for (jpeg_saved_marker_ptr marker = source.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && marker->data_length > 6 && std::memcmp(marker->data, "Exif\0", 6) == 0) {
            jpeg_write_marker(&target, marker->marker, marker->data, marker->data_length);
            break;
        }
    JOCTET* profile = nullptr;
    unsigned profileBytes = 0;
    if (jpeg_read_icc_profile(&source, &profile, &profileBytes))
        jpeg_write_icc_profile(&target, profile, profileBytes);
    std::free(profile);
    while (target.next_scanline < target.image_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, target.image_height - target.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels.data() + stride * (target.next_scanline + i);
        jpeg_write_scanlines(&target, rows, count);
    }
    jpeg_finish_compress(&target);
    jpeg_finish_decompress(&source);
    if (std::fclose(out) != 0 || std::rename(temporary.c_str(), output.c_str()) != 0) {
        ::unlink(temporary.c_str());
        std::fprintf(stderr, "corvane_jpegfloor: cannot write '%s'\n", output.c_str());
        return 1;
    }
    std::fclose(in);
    jpeg_destroy_compress(&target);
    jpeg_destroy_decompress(&source);
    return 0;
}
