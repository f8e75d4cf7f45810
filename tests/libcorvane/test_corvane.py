"""The corvane module against corvane-apply: the same bytes for the same
picture and values, its refusals, 16-bit samples, any strides, and several
threads at once."""

import concurrent.futures
import os
import struct
import subprocess

import numpy
import pytest

import corvane

TOOL = os.environ["CORVANE_APPLY"]


def write_bmp(path, pixels):
    """A 24-bit BMP of an H x W x 3 RGB array: rows bottom-up, BGR, padded."""
    height, width, _ = pixels.shape
    stride = (3 * width + 3) // 4 * 4
    rows = bytearray()
    for row in pixels[::-1]:
        rows += row[:, ::-1].tobytes() + bytes(stride - 3 * width)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    with open(path, "wb") as file:
        file.write(header + info + rows)


def read_bmp(path):
    with open(path, "rb") as file:
        data = file.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (3 * width + 3) // 4 * 4
    rows = numpy.frombuffer(data, numpy.uint8, stride * height, offset).reshape(height, stride)
    return rows[::-1, : 3 * width].reshape(height, width, 3)[:, :, ::-1]


def tool(*arguments):
    subprocess.run([TOOL, *arguments], check=True)


def picture(height, width, seed=0):
    return numpy.random.default_rng(seed).integers(0, 256, (height, width, 3), dtype=numpy.uint8)


VALUES = [
    dict(detail=5, smoothness=2, center_weight=0.4, seed=1),
    dict(detail=20, smoothness=9, center_weight=0.57, seed=977),
    dict(detail=1, smoothness=0, center_weight=1.0, seed=2147483646),
]


def tool_arguments(values):
    return ["--detail", str(values["detail"]), "--smoothness", str(values["smoothness"]),
            "--center-weight", str(round(values["center_weight"] * 100)), "--seed", str(values["seed"])]


@pytest.mark.parametrize("values", VALUES)
def test_an_array_gets_the_bytes_that_corvane_apply_gives_its_bmp(tmp_path, values):
    pixels = picture(29, 37)
    write_bmp(tmp_path / "in.bmp", pixels)
    tool(*tool_arguments(values), str(tmp_path / "in.bmp"), str(tmp_path / "out.bmp"))
    result = corvane.apply(pixels, **values)
    assert result.dtype == numpy.uint8 and result.shape == pixels.shape
    assert numpy.array_equal(result, read_bmp(tmp_path / "out.bmp"))
    assert numpy.array_equal(corvane.apply(pixels, threads=1, **values), result)


def test_a_file_gets_the_bytes_of_corvane_apply_in_every_format(tmp_path):
    source = os.path.join(os.environ["CORVANE_EXAMPLES"], "astronaut.bmp")
    tool("--runs", "0", source, str(tmp_path / "in.png"))
    tool("--runs", "0", source, str(tmp_path / "in.jpg"))
    values = VALUES[1]
    for name in ["astronaut.bmp", "in.png", "in.jpg"]:
        input = source if name == "astronaut.bmp" else tmp_path / name
        for extension in [".bmp", ".png", ".jpg"]:
            tool(*tool_arguments(values), str(input), str(tmp_path / ("tool" + extension)))
            corvane.apply_file(input, tmp_path / ("module" + extension), **values)
            with open(tmp_path / ("tool" + extension), "rb") as by_tool, \
                    open(tmp_path / ("module" + extension), "rb") as by_module:
                assert by_module.read() == by_tool.read(), (name, extension)


@pytest.mark.parametrize("name, value, words", [
    ("detail", 0, "from 1 to 20"), ("detail", 21, "from 1 to 20"),
    ("smoothness", -1, "from 0 to 9"), ("smoothness", 10, "from 0 to 9"),
    ("center_weight", 0.0, "from 0.01 to 1.0"), ("center_weight", 1.5, "from 0.01 to 1.0"),
    ("center_weight", float("nan"), "from 0.01 to 1.0"),
    ("seed", 0, "from 1 to 2147483646"), ("threads", 0, "from 1 to 1024"), ("threads", 1025, "from 1 to 1024"),
])
def test_a_value_out_of_range_is_refused_with_its_range(tmp_path, name, value, words):
    with pytest.raises(ValueError, match=words):
        corvane.apply(picture(4, 4), **{name: value})
    with pytest.raises(ValueError, match=words):
        corvane.apply_file(tmp_path / "none.bmp", tmp_path / "out.bmp", **{name: value})


def test_arrays_and_files_that_cannot_serve_are_refused(tmp_path):
    with pytest.raises(TypeError, match="uint8 or uint16"):
        corvane.apply(numpy.zeros((4, 4, 3), dtype=numpy.float32))
    with pytest.raises(ValueError, match="H x W x 3"):
        corvane.apply(numpy.zeros((4, 4, 4), dtype=numpy.uint8))
    with pytest.raises(ValueError, match="at least one pixel"):
        corvane.apply(numpy.zeros((0, 4, 3), dtype=numpy.uint8))
    with pytest.raises(FileNotFoundError) as missing:
        corvane.apply_file(tmp_path / "none.bmp", tmp_path / "out.bmp")
    assert missing.value.filename == str(tmp_path / "none.bmp")
    (tmp_path / "text.bmp").write_text("not a picture")
    with pytest.raises(corvane.CorvaneFileError, match="text.bmp"):
        corvane.apply_file(tmp_path / "text.bmp", tmp_path / "out.bmp")
    with pytest.raises(ValueError, match="out.gif"):
        corvane.apply_file(tmp_path / "text.bmp", tmp_path / "out.gif")
    assert not (tmp_path / "out.bmp").exists()


def test_sixteen_bit_samples_move_by_the_eight_bit_change():
    eight = picture(40, 50, seed=4)
    exact = eight.astype(numpy.uint16) * 257
    result = corvane.apply(exact, detail=20, smoothness=1)
    assert result.dtype == numpy.uint16 and result.shape == exact.shape
    assert numpy.array_equal(result, corvane.apply(eight, detail=20, smoothness=1).astype(numpy.uint16) * 257)
    # Off the multiples of 257, each sample keeps its distance, but at the
    # ends of the range.
    offset = numpy.clip(exact.astype(numpy.int64) + numpy.random.default_rng(2).integers(-128, 129, exact.shape),
                        0, 65535).astype(numpy.uint16)
    moved = corvane.apply(offset, detail=20, smoothness=1).astype(numpy.int64)
    change = corvane.apply(eight, detail=20, smoothness=1).astype(numpy.int64) - eight
    assert numpy.array_equal(moved, numpy.clip(offset.astype(numpy.int64) + 257 * change, 0, 65535))


def test_any_strides_give_what_the_packed_array_gives():
    pixels = picture(60, 90, seed=8)
    for view in [pixels[5:40, 7:80], pixels[::2, ::3], pixels[::-1], pixels.transpose(1, 0, 2)]:
        assert numpy.array_equal(corvane.apply(view), corvane.apply(numpy.ascontiguousarray(view)))
    assert numpy.array_equal(pixels, picture(60, 90, seed=8)), "the input array was changed"


def test_four_threads_on_four_arrays_give_what_each_gives_alone():
    arrays = [picture(200 + 10 * i, 150, seed=i) for i in range(4)]
    alone = [corvane.apply(array, detail=5 + i, seed=1 + i) for i, array in enumerate(arrays)]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda i: corvane.apply(arrays[i], detail=5 + i, seed=1 + i), range(4)))
    for one, other in zip(alone, together):
        assert numpy.array_equal(one, other)
