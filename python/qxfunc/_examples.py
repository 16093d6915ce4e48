"""The Examples sections of the indicators' docstrings, run as doctests."""

FUNCTIONS = {
    'mtm': '''\
>>> import qxfunc
>>> qxfunc.mtm([10, 11, 12, 11.5, 12.5, 13], 2)
array([       nan,        nan, 120.      , 104.545456, 104.166664,
       113.04348 ], dtype=float32)
>>> qxfunc.first_index('MTM', 2), qxfunc.lookback('MTM', 2)
(2, 1)
''',
    'vroc': '''\
>>> import qxfunc
>>> qxfunc.vroc([900, 1200, 800, 1500, 700, 1100], 2)
array([       nan,        nan, -12.5     ,  20.      , -14.285714,
       -36.363636], dtype=float32)
>>> qxfunc.first_index('VROC', 2), qxfunc.lookback('VROC', 2)
(2, 1)
''',
    'vr': '''\
>>> import qxfunc
>>> qxfunc.vr([10, 11, 12, 11.5, 12.5, 13], [900, 1200, 800, 1500, 700, 1100], 2)
array([      nan,       nan,  0.      , 53.333332, 46.666668,  0.      ],
      dtype=float32)
>>> qxfunc.first_index('VR', 2), qxfunc.lookback('VR', 2)
(2, 1)
''',
    'vrxg': '''\
>>> import qxfunc
>>> qxfunc.vrxg([10, 11, 10, 11, 10, 11, 10], [10, 50, 100, 40, 200, 120, 100], 2, 2)
array([nan, nan,  0.,  0.,  0.,  1.,  0.], dtype=float32)
>>> qxfunc.first_index('VRXG', 2, 2), qxfunc.lookback('VRXG', 2, 2)
(2, 1)
''',
    'volxg': '''\
>>> import qxfunc
>>> qxfunc.volxg([10, 10, 10, 10, 40, 10], 3, 1, 1.5)
array([nan, nan, nan, nan,  0.,  1.], dtype=float32)
>>> qxfunc.first_index('VOLXG', 3, 1, 1.5), qxfunc.lookback('VOLXG', 3, 1, 1.5)
(4, 0)
''',
    'cyovar': '''\
>>> import qxfunc
>>> qxfunc.cyovar([10, 11, 12, 11.5, 12.5, 13], 1, 2, 3, 4)
array([      nan,       nan,       nan,       nan, 115.79381, 112.78142],
      dtype=float32)
>>> qxfunc.first_index('CYOVAR', 1, 2, 3, 4), qxfunc.lookback('CYOVAR', 1, 2, 3, 4)
(4, 1)
''',
    'kstvar': '''\
>>> import qxfunc
>>> qxfunc.kstvar([10, 11, 12, 11.5, 12.5, 13], 1, 2, 3, 4)
array([      nan,       nan,       nan,       nan, 15.793808, 12.781424],
      dtype=float32)
>>> qxfunc.first_index('KSTVAR', 1, 2, 3, 4), qxfunc.lookback('KSTVAR', 1, 2, 3, 4)
(4, 1)
''',
    'dmki': '''\
>>> import qxfunc
>>> qxfunc.dmki([10.5, 11, 11.5, 11, 12, 12.5], [9.5, 10, 10.5, 10, 11, 11.5], 2)
array([nan, nan,  1.,  0.,  1.,  1.], dtype=float32)
>>> qxfunc.first_index('DMKI', 2), qxfunc.lookback('DMKI', 2)
(2, 1)
''',
    'ema': '''\
>>> import qxfunc
>>> qxfunc.ema([10, 11, 12, 11.5, 12.5, 13], 3)
array([10.     , 10.5    , 11.25   , 11.375  , 11.9375 , 12.46875],
      dtype=float32)
>>> qxfunc.first_index('EMA', 3), qxfunc.lookback('EMA', 3)
(0, 0)
''',
    'dma': '''\
>>> import qxfunc
>>> qxfunc.dma([10, 11, 12, 11.5, 12.5, 13], 0.5)
array([10.     , 10.5    , 11.25   , 11.375  , 11.9375 , 12.46875],
      dtype=float32)
>>> qxfunc.first_index('DMA', 0.5), qxfunc.lookback('DMA', 0.5)
(0, -1)
''',
    'ddexg': '''\
>>> import qxfunc
>>> qxfunc.ddexg([900, 1200, 800, 1500, 700, 1100], 3)
array([  nan,   nan,   nan,   nan,   nan, 1100.], dtype=float32)
>>> qxfunc.first_index('DDEXG', 3), qxfunc.lookback('DDEXG', 3)
(-1, -1)
''',
}

# The bars of every df.qx example.
BARS = '''\
>>> import pandas, qxfunc
>>> bars = pandas.DataFrame({"high": [10.5, 11, 12.5, 12, 13, 13.5],
...                      "low": [9.5, 10, 11.5, 11, 12, 12.5],
...                      "close": [10, 11, 12, 11.5, 12.5, 13],
...                      "volume": [900, 1200, 800, 1500, 700, 1100]},
...                     index=pandas.date_range("2024-01-01", periods=6))
'''

ACCESSOR = {
    'mtm': '''\
>>> bars.qx.mtm(2)
2024-01-01           NaN
2024-01-02           NaN
2024-01-03    120.000000
2024-01-04    104.545456
2024-01-05    104.166664
2024-01-06    113.043480
Freq: D, Name: MTM(2), dtype: float32
''',
    'vroc': '''\
>>> bars.qx.vroc(2)
2024-01-01          NaN
2024-01-02          NaN
2024-01-03   -12.500000
2024-01-04    20.000000
2024-01-05   -14.285714
2024-01-06   -36.363636
Freq: D, Name: VROC(2), dtype: float32
''',
    'vr': '''\
>>> bars.qx.vr(2)
2024-01-01          NaN
2024-01-02          NaN
2024-01-03     0.000000
2024-01-04    53.333332
2024-01-05    46.666668
2024-01-06     0.000000
Freq: D, Name: VR(2), dtype: float32
''',
    'vrxg': '''\
>>> bars.qx.vrxg(2, 2)
2024-01-01    NaN
2024-01-02    NaN
2024-01-03    0.0
2024-01-04    0.0
2024-01-05    0.0
2024-01-06    0.0
Freq: D, Name: VRXG(2, 2), dtype: float32
''',
    'volxg': '''\
>>> bars.qx.volxg(3, 1, 1.5)
2024-01-01    NaN
2024-01-02    NaN
2024-01-03    NaN
2024-01-04    NaN
2024-01-05    0.0
2024-01-06    0.0
Freq: D, Name: VOLXG(3, 1, 1.5), dtype: float32
''',
    'cyovar': '''\
>>> bars.qx.cyovar(1, 2, 3, 4)
2024-01-01           NaN
2024-01-02           NaN
2024-01-03           NaN
2024-01-04           NaN
2024-01-05    115.793808
2024-01-06    112.781418
Freq: D, Name: CYOVAR(1, 2, 3, 4), dtype: float32
''',
    'kstvar': '''\
>>> bars.qx.kstvar(1, 2, 3, 4)
2024-01-01          NaN
2024-01-02          NaN
2024-01-03          NaN
2024-01-04          NaN
2024-01-05    15.793808
2024-01-06    12.781424
Freq: D, Name: KSTVAR(1, 2, 3, 4), dtype: float32
''',
    'dmki': '''\
>>> bars.qx.dmki(2)
2024-01-01    NaN
2024-01-02    NaN
2024-01-03    1.0
2024-01-04    0.0
2024-01-05    1.0
2024-01-06    1.0
Freq: D, Name: DMKI(2), dtype: float32
''',
    'ema': '''\
>>> bars.qx.ema(3)
2024-01-01    10.00000
2024-01-02    10.50000
2024-01-03    11.25000
2024-01-04    11.37500
2024-01-05    11.93750
2024-01-06    12.46875
Freq: D, Name: EMA(3), dtype: float32
''',
    'dma': '''\
>>> bars.qx.dma(0.5, column="volume")
2024-01-01     900.000
2024-01-02    1050.000
2024-01-03     925.000
2024-01-04    1212.500
2024-01-05     956.250
2024-01-06    1028.125
Freq: D, Name: DMA(0.5), dtype: float32
''',
    'ddexg': '''\
>>> bars.qx.ddexg(3)
2024-01-01       NaN
2024-01-02       NaN
2024-01-03       NaN
2024-01-04       NaN
2024-01-05       NaN
2024-01-06    1100.0
Freq: D, Name: DDEXG(3, 0), dtype: float32
''',
}
