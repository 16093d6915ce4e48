"""qxfunc.dask on a distributed.LocalCluster of several worker processes:
the same bits as qxfunc.by_symbol in this process over the whole frame."""
import numpy as np
import pytest

import qxfunc
from conftest import same_bits
from test_by_symbol import LABELS, WORDS, long_frame

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

# Debian's tornado, under distributed's event loop.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=2, processes=True,
                                       dashboard_address=None, silence_logs=40)
    with cluster, distributed.Client(cluster) as connected:
        yield connected


def test_cluster_gives_the_bits_of_one_process(client):
    import qxfunc.dask
    frame = long_frame(seed=11, symbols=40, interleave=True).reset_index(drop=True)
    alone = qxfunc.by_symbol(frame, *WORDS)
    # Shuffled over the workers, each symbol's rows in one partition again.
    bars = dd.from_pandas(frame.sample(frac=1.0, random_state=4), npartitions=6)
    bars = qxfunc.dask.partition_by_symbol(bars, "symbol", by="date", npartitions=5)
    computed = qxfunc.dask.by_symbol(bars, *WORDS, symbol="symbol")
    assert list(computed.columns) == LABELS
    result = client.compute(computed).result()
    workers = {w for w in client.run(lambda: 1)}
    assert len(workers) == 3 and bars.npartitions == 5
    together = result.loc[frame.index]
    for words in LABELS:
        assert together[words].dtype == np.float32
        assert same_bits(together[words], alone[words]), words


def test_partitions_that_hold_whole_symbols_already(client):
    """One file per few symbols, read as they are: no shuffle needed."""
    import qxfunc.dask
    frame = long_frame(seed=5, symbols=9)
    symbols = frame["symbol"].unique()
    parts = [frame[frame["symbol"].isin(symbols[k::3])] for k in range(3)]
    bars = dd.concat([dd.from_pandas(part, npartitions=1, sort=False) for part in parts])
    assert bars.npartitions == 3
    computed = qxfunc.dask.by_symbol(bars, "VR 4", "EMA --series close 4", threads=2)
    result = client.compute(computed).result().loc[frame.index]
    alone = qxfunc.by_symbol(frame, "VR 4", "EMA --series close 4")
    for words in ("VR(4)", "EMA(close,4)"):
        assert same_bits(result[words], alone[words]), words


def test_partitions_sharing_a_symbol_are_refused(client):
    import qxfunc.dask
    frame = long_frame(seed=5, symbols=4, interleave=True)
    computed = qxfunc.dask.by_symbol(dd.from_pandas(frame, npartitions=3, sort=False), "MTM 2")
    with pytest.raises(ValueError, match="must lie in one partition: call qxfunc.dask.partition_by_symbol"):
        client.compute(computed).result()


def test_text_dates_are_refused_for_ordering():
    import qxfunc.dask
    frame = long_frame(seed=5, symbols=3)
    frame["date"] = frame["date"].dt.strftime("%m/%d/%Y")
    with pytest.raises(TypeError, match="by='date': the dates are text"):
        qxfunc.dask.partition_by_symbol(dd.from_pandas(frame, npartitions=2), "symbol", by="date")
