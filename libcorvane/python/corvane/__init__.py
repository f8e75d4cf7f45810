"""Corvane's skin effect on numpy arrays and picture files.

apply() lays synthetic skin detail over an H x W x 3 RGB array of 8 or 16
bits per sample; apply_file() treats a BMP, PNG or JPEG file as corvane-apply
does. Each call starts the random source afresh from its seed, so that a call
gives the bytes that `corvane-apply --seed N` gives for the same picture and
values. The interpreter's lock is released while the effect runs, so several
threads treat several pictures at once.
"""

import errno
import os

import numpy

from . import _corvane

__all__ = ["apply", "apply_file", "CorvaneFileError", "__version__"]

__version__ = _corvane._version()

_OK, _ARGUMENT, _MEMORY, _TOO_LARGE, _NOT_FOUND, _PERMISSION, _FILE = range(7)


class CorvaneFileError(OSError):
    """A file that is not a picture the effect can read or treat, or an
    output that could not be written."""


def _check_values(detail, smoothness, center_weight, seed, threads):
    def whole(name, value, least, most):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"{name} must be a whole number from {least} to {most}")
        if not least <= value <= most:
            raise ValueError(f"{name} must lie from {least} to {most}, not {value}")

    whole("detail", detail, 1, 20)
    whole("smoothness", smoothness, 0, 9)
    if isinstance(center_weight, bool) or not isinstance(center_weight, (int, float)):
        raise TypeError("center_weight must be a number from 0.01 to 1.0")
    if not 0.01 <= center_weight <= 1.0:
        raise ValueError(f"center_weight must lie from 0.01 to 1.0, not {center_weight}")
    whole("seed", seed, 1, 2147483646)
    if threads is None:
        return 0
    whole("threads", threads, 1, 1024)
    return threads


def _raise_for(status, message, filename=None):
    text = message or _corvane._strerror(status)
    if status == _MEMORY:
        raise MemoryError(text)
    if status in (_ARGUMENT, _TOO_LARGE):
        raise ValueError(text)
    if status == _NOT_FOUND:
        raise FileNotFoundError(errno.ENOENT, text, filename)
    if status == _PERMISSION:
        raise PermissionError(errno.EACCES, text, filename)
    raise CorvaneFileError(text)


def apply(pixels, detail=5, smoothness=2, center_weight=0.4, seed=1, threads=None):
    """The effect over an H x W x 3 array of uint8 or uint16 samples (red,
    green, blue; the top row first; any strides), as a new array of the same
    shape and type. 16-bit samples move by 257 times the change that the
    effect makes to their 8-bit values."""
    threads = _check_values(detail, smoothness, center_weight, seed, threads)
    array = numpy.asarray(pixels)
    if array.ndim != 3 or array.shape[2] != 3:
        raise ValueError(f"pixels must be an H x W x 3 array, not of shape {array.shape}")
    if array.dtype not in (numpy.uint8, numpy.uint16):
        raise TypeError(f"pixels must be uint8 or uint16, not {array.dtype}")
    height, width = array.shape[0], array.shape[1]
    if height == 0 or width == 0:
        raise ValueError("pixels must hold at least one pixel")
    item = array.itemsize
    # Rows whose pixels lie side by side are read where they are; any other
    # layout is copied into such rows first.
    if array.strides[1:] != (3 * item, item) or array.strides[0] < 3 * item * width:
        array = numpy.ascontiguousarray(array)
    result = numpy.empty((height, width, 3), dtype=array.dtype)
    status = _corvane._apply(array, result, width, height, item, detail, smoothness,
                             float(center_weight), seed, threads)
    if status != _OK:
        _raise_for(status, None)
    return result


def apply_file(input, output, detail=5, smoothness=2, center_weight=0.4, seed=1, threads=None):
    """The effect from one picture file to another, as corvane-apply treats
    them: the input read as its content shows (BMP, PNG, JPEG), the output
    written in the format of its extension and replaced only once complete."""
    threads = _check_values(detail, smoothness, center_weight, seed, threads)
    status, message = _corvane._apply_file(os.fspath(input), os.fspath(output), detail, smoothness,
                                           float(center_weight), seed, threads)
    if status != _OK:
        _raise_for(status, message, os.fspath(input))
