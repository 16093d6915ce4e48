#!/usr/bin/env python3
"""A daily screen on Dask: MTM 10, VR 26, EMA 12 and VOLXG 5 0 2 over every
symbol of a long-format CSV (symbol, date, open, high, low, close, volume),
then the symbols whose volume surged on their last day while the price rose
over ten days.

    .venv/bin/python python/examples/dask_screen.py build/market.csv
    .venv/bin/python python/examples/dask_screen.py 'bars/*.csv' --scheduler tcp://10.0.0.5:8786

Without --scheduler it starts a LocalCluster of worker processes on this
machine. With one, the workers must have qxfunc installed and read the
files at the same path (shared storage, or s3://... with s3fs).
"""
import argparse
import time

import dask.dataframe as dd
from dask.distributed import Client, LocalCluster

import qxfunc.dask

WORDS = ["MTM 10", "VR 26", "EMA --series close 12", "VOLXG 5 0 2"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bars", help="CSV file(s), a glob pattern as dask takes it")
    parser.add_argument("--scheduler", help="address of a running scheduler, e.g. tcp://host:8786")
    parser.add_argument("--workers", type=int, default=4, help="worker processes of the LocalCluster")
    args = parser.parse_args()
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1,
                                     dashboard_address=None))
    begin = time.perf_counter()
    bars = dd.read_csv(args.bars, dtype={"symbol": "object"}, parse_dates=["date"])
    # Each symbol's rows into one partition, oldest first.
    bars = qxfunc.dask.partition_by_symbol(bars, "symbol", by="date")
    table = qxfunc.dask.by_symbol(bars, *WORDS, symbol="symbol",
                                  keep=["symbol", "date", "close"])
    last = table.groupby("symbol").last()
    screen = last[(last["VOLXG(5,0,2)"] == 1) & (last["MTM(10)"] > 100)].compute()
    seconds = time.perf_counter() - begin
    print(f"{len(screen)} symbols on {len(client.scheduler_info()['workers'])} workers "
          f"in {seconds:.1f} s: volume surge on the last day, up over ten days")
    print(screen.sort_values("MTM(10)", ascending=False).head(10).to_string())
    client.close()


if __name__ == "__main__":
    main()
