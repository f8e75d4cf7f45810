/* Corvane's skin effect as a C library.
 *
 * The effect lays synthetic skin detail over an RGB picture: the same effect,
 * byte for byte, as the corvane window program and corvane-apply. Every call
 * is independent of every other: the random source starts afresh from the
 * call's seed, nothing is kept between calls, and any number of threads may
 * call at once. A call with seed N gives what `corvane-apply --seed N` gives
 * for the same picture and values.
 *
 * Link with `pkg-config --cflags --libs corvane`.
 */
#ifndef CORVANE_H
#define CORVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CORVANE_API __attribute__((visibility("default")))

/* What a call did. */
typedef enum corvane_status {
    CORVANE_OK = 0,
    /* A value outside its range, or a null or mismatched buffer. */
    CORVANE_ERROR_ARGUMENT = 1,
    /* Not enough memory for the picture's working copy or the effect. */
    CORVANE_ERROR_MEMORY = 2,
    /* A picture wider or taller than 2^31 - 1 pixels, or whose rows do not
     * fit in memory's addresses. */
    CORVANE_ERROR_TOO_LARGE = 3,
    /* An input file that cannot be opened because it is not there. */
    CORVANE_ERROR_NOT_FOUND = 4,
    /* An input or output file that the caller may not read or write. */
    CORVANE_ERROR_PERMISSION = 5,
    /* An input that is not a picture the effect can read or treat, or an
     * output that could not be written; the message says why. */
    CORVANE_ERROR_FILE = 6
} corvane_status;

/* The effect's values. corvane_params_init sets the defaults. */
typedef struct corvane_params {
    /* How strong the detail is: 1 to 20, default 5. */
    int detail;
    /* How far it is smoothed: 0 to 9, default 2. */
    int smoothness;
    /* How much each point keeps of its own detail against its neighbours':
     * 0.01 to 1.0, default 0.4. A whole percentage is taken exactly as
     * corvane-apply takes --center-weight. */
    double center_weight;
    /* Where the random source starts: 1 to 2147483646, default 1 (the grain
     * of the window program). */
    int seed;
    /* The most threads the effect takes: 0 (the default) for one per
     * processor the process may run on, otherwise 1 to 1024. The result is
     * the same for every count. */
    int threads;
} corvane_params;

CORVANE_API void corvane_params_init(corvane_params* params);

/* A sentence for the status, in English; never null. */
CORVANE_API const char* corvane_strerror(corvane_status status);

/* The library's version, "MAJOR.MINOR.PATCH.TWEAK". */
CORVANE_API const char* corvane_version(void);

/* The effect over a picture of width x height pixels, RGB, the top row
 * first. Each source row holds width pixels of 3 samples, red, green, blue;
 * rows start src_stride bytes apart and target rows dst_stride bytes apart
 * (each at least 3 samples x width). src and dst may be the same buffer with
 * the same stride; otherwise they must not overlap. The target is written
 * only on CORVANE_OK.
 *
 * 16-bit samples: the effect works on the picture reduced to 8 bits per
 * sample, and each sample then moves by 257 times the change the effect made
 * to its 8-bit value, held within 0 to 65535, so that the tonal depth of the
 * picture survives. */
CORVANE_API corvane_status corvane_apply_rgb8(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride,
                                              uint32_t width, uint32_t height, const corvane_params* params);
CORVANE_API corvane_status corvane_apply_rgb16(const uint16_t* src, size_t src_stride, uint16_t* dst, size_t dst_stride,
                                               uint32_t width, uint32_t height, const corvane_params* params);

/* The effect from one picture file to another, as corvane-apply treats them:
 * the input is read as its content shows (BMP, PNG or JPEG), with the same
 * limits; the output is written in the format of its extension (BMP for a
 * name without one) and replaces an existing file only once it is complete.
 * On a failure other than CORVANE_ERROR_ARGUMENT, message (when not null)
 * receives a sentence that names the file and says why, cut to
 * message_size bytes with its terminating zero. */
CORVANE_API corvane_status corvane_apply_file(const char* input, const char* output, const corvane_params* params,
                                              char* message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
