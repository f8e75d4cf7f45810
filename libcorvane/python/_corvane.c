/* The extension under the corvane package: the C API's calls with Python's
 * buffers and strings, the interpreter's lock released while the effect
 * runs. The package's __init__.py checks the values and shapes and turns
 * the statuses into exceptions. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "libcorvane/corvane.h"

/* Reads the five effect values that start at index first, 5 for _apply and 2 for _apply_file, and
   demands that they end the tuple, so _apply takes exactly 10 arguments and _apply_file exactly 7.
   Returns 0 with a Python exception set on failure; callers then only clean up and return NULL. */
static int ReadParams(PyObject* args, Py_ssize_t first, corvane_params* params)
{
    corvane_params_init(params);
    if (PyTuple_GET_SIZE(args) != first + 5) {
        PyErr_SetString(PyExc_TypeError, "expected detail, smoothness, center_weight, seed and threads");
        return 0;
    }
    params->detail = _PyLong_AsInt(PyTuple_GET_ITEM(args, first));
    params->smoothness = _PyLong_AsInt(PyTuple_GET_ITEM(args, first + 1));
    params->center_weight = PyFloat_AsDouble(PyTuple_GET_ITEM(args, first + 2));
    params->seed = _PyLong_AsInt(PyTuple_GET_ITEM(args, first + 3));
    params->threads = _PyLong_AsInt(PyTuple_GET_ITEM(args, first + 4));
    /* The converters return -1 on failure, which is also a possible value, so only the pending
       exception tells the two apart. Ranges are not checked here: an integer that fits an int
       passes on to the C library as it is. */
    return !PyErr_Occurred();
}

/* _apply(source, target, width, height, bytes_per_sample, detail, smoothness,
 * center_weight, seed, threads) -> status. source and target hold rows of
 * width x 3 samples, packed within a row; the row strides come from their
 * buffers. */
static PyObject* Apply(PyObject* self, PyObject* args)
{
    if (PyTuple_GET_SIZE(args) < 5) {
        PyErr_SetString(PyExc_TypeError, "expected source, target, width, height and bytes per sample");
        return NULL;
    }
    const unsigned long width = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(args, 2));
    const unsigned long height = PyLong_AsUnsignedLong(PyTuple_GET_ITEM(args, 3));
    const long sampleBytes = PyLong_AsLong(PyTuple_GET_ITEM(args, 4));
    corvane_params params;
    /* Testing for a pending exception first keeps ReadParams from running after a failed
       conversion. A negative width or height has already failed as an unsigned conversion. */
    if (PyErr_Occurred() || !ReadParams(args, 5, &params))
        return NULL;
    /* The C calls take 32-bit sizes; without this test the casts below would silently drop the
       high bits. */
    if (width > UINT32_MAX || height > UINT32_MAX || (sampleBytes != 1 && sampleBytes != 2)) {
        PyErr_SetString(PyExc_ValueError, "the picture is too large, or its samples are neither 8 nor 16 bits");
        return NULL;
    }
    Py_buffer source;
    Py_buffer target;
    /* The source may be read-only, but the target request asks for a writable buffer, so an
       immutable target fails there. From here on, each way out must release the buffers already
       obtained. */
    if (PyObject_GetBuffer(PyTuple_GET_ITEM(args, 0), &source, PyBUF_STRIDED_RO) != 0)
        return NULL;
    if (PyObject_GetBuffer(PyTuple_GET_ITEM(args, 1), &target, PyBUF_STRIDED) != 0) {
        PyBuffer_Release(&source);
        return NULL;
    }
    /* The least distance between row starts: 100 pixels of 16-bit samples need 3 * 100 * 2 = 600
       bytes, so a stride of 608 is accepted as padding and 598 is refused. */
    const Py_ssize_t rowBytes = (Py_ssize_t)(3 * width * (unsigned long)sampleBytes);
    /* The dimension count is tested first because shape and strides may only be indexed up to
       ndim; once fits is 0, the later tests are skipped. */
    int fits = source.ndim == 3 && target.ndim == 3 && source.itemsize == sampleBytes && target.itemsize == sampleBytes;
    for (int i = 0; fits && i < 3; ++i)
        fits = source.shape[i] == target.shape[i];
    /* Pixels and samples must be contiguous, with steps of 6 and 2 bytes for 16-bit samples.
       Requiring the row stride to reach rowBytes also rules out negative strides, which would turn
       into huge values when cast to size_t. */
    fits = fits && (unsigned long)source.shape[0] == height && (unsigned long)source.shape[1] == width &&
           source.shape[2] == 3 && source.strides[2] == sampleBytes && source.strides[1] == 3 * sampleBytes &&
           target.strides[2] == sampleBytes && target.strides[1] == 3 * sampleBytes && source.strides[0] >= rowBytes &&
           target.strides[0] >= rowBytes;
    if (!fits) {
        PyBuffer_Release(&source);
        PyBuffer_Release(&target);
        PyErr_SetString(PyExc_ValueError, "the buffers do not hold the picture's rows");
        return NULL;
    }
    corvane_status status;
    /* No Python call may be made until the lock is taken back. The buffers stay held throughout,
       which keeps their memory valid while other threads run. */
    Py_BEGIN_ALLOW_THREADS if (sampleBytes == 1) status =
        corvane_apply_rgb8(source.buf, (size_t)source.strides[0], target.buf, (size_t)target.strides[0],
                           (uint32_t)width, (uint32_t)height, &params);
    else status = corvane_apply_rgb16(source.buf, (size_t)source.strides[0], target.buf, (size_t)target.strides[0],
                                      (uint32_t)width, (uint32_t)height, &params);
    Py_END_ALLOW_THREADS PyBuffer_Release(&source);
    PyBuffer_Release(&target);
    return PyLong_FromLong(status);
}

/* _apply_file(input, output, detail, smoothness, center_weight, seed,
 * threads) -> (status, message). */
static PyObject* ApplyFile(PyObject* self, PyObject* args)
{
    if (PyTuple_GET_SIZE(args) < 2) {
        PyErr_SetString(PyExc_TypeError, "expected input and output");
        return NULL;
    }
    PyObject* input = NULL;
    PyObject* output = NULL;
    /* The converter hands back a new bytes object in the file system's encoding, which this
       function owns and must release on every path. */
    if (!PyUnicode_FSConverter(PyTuple_GET_ITEM(args, 0), &input))
        return NULL;
    if (!PyUnicode_FSConverter(PyTuple_GET_ITEM(args, 1), &output)) {
        Py_DECREF(input);
        return NULL;
    }
    corvane_params params;
    if (!ReadParams(args, 2, &params)) {
        Py_DECREF(input);
        Py_DECREF(output);
        return NULL;
    }
    /* Starts empty so that a call that writes no message, such as one that succeeds, still returns
       a valid string. */
    char message[4096] = "";
    corvane_status status;
    const char* inputName = PyBytes_AS_STRING(input);
    const char* outputName = PyBytes_AS_STRING(output);
    /* C strings end at the first zero byte, so a name holding one would point to a different file;
       such a name gives the argument status without touching any file. */
    if ((size_t)PyBytes_GET_SIZE(input) != strlen(inputName) ||
        (size_t)PyBytes_GET_SIZE(output) != strlen(outputName)) {
        status = CORVANE_ERROR_ARGUMENT;
    } else {
        Py_BEGIN_ALLOW_THREADS status = corvane_apply_file(inputName, outputName, &params, message, sizeof message);
        Py_END_ALLOW_THREADS
    }
    /* inputName and outputName point into these objects, so they can be released only after the
       call has finished. */
    Py_DECREF(input);
    Py_DECREF(output);
    return Py_BuildValue("(is)", (int)status, message);
}

static PyObject* StatusText(PyObject* self, PyObject* arg)
{
    const long status = PyLong_AsLong(arg);
    if (PyErr_Occurred())
        return NULL;
    return PyUnicode_FromString(corvane_strerror((corvane_status)status));
}

static PyObject* Version(PyObject* self, PyObject* unused) { return PyUnicode_FromString(corvane_version()); }

/* METH_VARARGS guarantees that args is a tuple, which the unchecked PyTuple_GET_SIZE and
   PyTuple_GET_ITEM rely on. */
static PyMethodDef kMethods[] = {
    {"_apply", Apply, METH_VARARGS, NULL},
    {"_apply_file", ApplyFile, METH_VARARGS, NULL},
    {"_strerror", StatusText, METH_O, NULL},
    {"_version", Version, METH_NOARGS, NULL},
    {NULL, NULL, 0, NULL},
};

/* The -1 says that the module does not support separate per-interpreter state. */
static struct PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_corvane", NULL, -1, kMethods, NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__corvane(void) { return PyModule_Create(&kModule); }
