"""The package's own warning categories, for warnings.filterwarnings."""


class QxWarning(UserWarning):
    """Every warning that qxfunc gives."""


class FractionalWarning(QxWarning):
    """A whole parameter given with a fraction, which the routine truncates:
    "MTM(10.5): the period N 10.5 is taken as 10", as qxcalc warns."""


class MissingValueWarning(QxWarning):
    """A missing value in the series that EMA or DMA smooths, which makes
    every later value NaN."""
