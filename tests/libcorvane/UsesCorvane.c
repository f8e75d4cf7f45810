/* A program of someone else's: it knows the library only from its installed
 * header and pkg-config. It treats the file INPUT into OUTPUT and a small
 * buffer of its own, and prints the library's version. */
#include <corvane.h>

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    corvane_params params;
    corvane_params_init(&params);
    uint8_t pixels[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
    uint8_t result[sizeof pixels];
    corvane_status status = corvane_apply_rgb8(pixels, 6, result, 6, 2, 2, &params);
    if (status != CORVANE_OK) {
        fprintf(stderr, "buffer: %s\n", corvane_strerror(status));
        return 1;
    }
    char message[512];
    status = corvane_apply_file(argv[1], argv[2], &params, message, sizeof message);
    if (status != CORVANE_OK) {
        fprintf(stderr, "file: %s (%s)\n", message, corvane_strerror(status));
        return 1;
    }
    printf("%s\n", corvane_version());
    return 0;
}
