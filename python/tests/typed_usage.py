"""Checked by mypy, not run by pytest: the package as a typed caller uses
it. An ndarray or list gives an ndarray of float32; a Series gives a
Series."""
from typing import Optional

import numpy as np
import numpy.typing as npt
import pandas as pd

import qxfunc

close: npt.NDArray[np.float32] = np.array([10, 11, 12, 13], dtype=np.float32)
volume = [900.0, 1200.0, 800.0, 1500.0]

momentum: npt.NDArray[np.float32] = qxfunc.mtm(close, 2)
ratio: npt.NDArray[np.float32] = qxfunc.vr(close, volume, 2, missing="drop")
smoothed: npt.NDArray[np.float32] = qxfunc.ema([1.0, 2.0, 3.0], 2)
signal: npt.NDArray[np.float32] = qxfunc.volxg(volume, 2, 0, 1.5)
added: npt.NDArray[np.float32] = qxfunc.ddexg(volume, 1, 0, ext=(2.5, 0.0), data_kind=2)

first: Optional[int] = qxfunc.first_index("CYOVAR", 10, 15, 20, 30, bars=100)
span: range = qxfunc.written_range("VOLXG", 10, -3, 1.5, bars=100)
back: int = qxfunc.lookback("MTM", 10)
answer: qxfunc.Call = qxfunc.call("MTM", {"close": close}, [2])
returned: int = answer.returned
positions: range = answer.written_range
unwritten: npt.NDArray[np.int64] = answer.gaps
mask: npt.NDArray[np.bool_] = answer.written

series = pd.Series([10.0, 11.0, 12.0])
on_index = qxfunc.mtm(series, 1)
table = qxfunc.frame(pd.DataFrame({"close": close}), "MTM 1", missing="previous")
version: str = qxfunc.__version__
headed = qxfunc.frame(pd.DataFrame({"Last": close, "Vol": volume}), "VR 2", price="Last",
                      map={"volume": "Vol"})
