"""The README's pandas example runs as written and draws its chart."""
import subprocess
import sys

from conftest import REPO, SAMPLE


def test_sample_chart_example_writes_a_png(tmp_path):
    chart = tmp_path / "chart.png"
    run = subprocess.run([sys.executable, str(REPO / "python" / "examples" / "sample_chart.py"),
                          str(SAMPLE), str(chart)], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert chart.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert "MTM(10)" in run.stdout and f"chart: {chart}" in run.stdout
