import os
from typing import Optional, Union

import numpy
import numpy.typing

__version__: str

class CorvaneFileError(OSError): ...

def apply(
    pixels: numpy.typing.ArrayLike,
    detail: int = ...,
    smoothness: int = ...,
    center_weight: float = ...,
    seed: int = ...,
    threads: Optional[int] = ...,
) -> numpy.ndarray: ...
def apply_file(
    input: Union[str, bytes, os.PathLike],
    output: Union[str, bytes, os.PathLike],
    detail: int = ...,
    smoothness: int = ...,
    center_weight: float = ...,
    seed: int = ...,
    threads: Optional[int] = ...,
) -> None: ...
