#!/usr/bin/env bash
# The native shared library exports the 22 functions under their plain C
# names, and no other function of the module.
set -euo pipefail
expected=$(printf '%s\n' QXCYOVAR QXCYOVAR_CALC_PREV QXDDEXG QXDDEXG_CALC_PREV \
  QXDMA QXDMA_CALC_PREV QXDMKI QXDMKI_CALC_PREV QXEMA QXEMA_CALC_PREV \
  QXKSTVAR QXKSTVAR_CALC_PREV QXMTM QXMTM_CALC_PREV QXVOLXG QXVOLXG_CALC_PREV \
  QXVR QXVROC QXVROC_CALC_PREV QXVRXG QXVRXG_CALC_PREV QXVR_CALC_PREV | sort)
actual=$(nm -D --defined-only "$1" | awk '$2 == "T" { print $3 }' | sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  echo "unexpected exported functions in $1" >&2
  exit 1
fi
echo "22 exports, plain C names"
