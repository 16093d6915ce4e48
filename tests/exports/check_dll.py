#!/usr/bin/env python3
"""Checks the built QxFunc.dll as a host's loader sees it: its name field,
the 22 decorated exports at their ordinals and nothing else, no forwarder,
imports from Windows system DLLs only, callee-cleans returns in every export
and no x87 arithmetic anywhere in the module's code."""
import re
import subprocess
import sys

OBJDUMP = "i686-w64-mingw32-objdump"
NAMES = """CYOVAR CYOVAR_CALC_PREV DDEXG DDEXG_CALC_PREV DMA DMA_CALC_PREV DMKI
DMKI_CALC_PREV EMA EMA_CALC_PREV KSTVAR KSTVAR_CALC_PREV MTM MTM_CALC_PREV
VOLXG VOLXG_CALC_PREV VR VROC VROC_CALC_PREV VRXG VRXG_CALC_PREV
VR_CALC_PREV""".split()
EXPECTED = {i + 1: "_QX%s@4" % n for i, n in enumerate(NAMES)}
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll"}
# The mnemonic column of an objdump line; every x87 mnemonic begins with f.
X87 = re.compile(r"^\s*[0-9a-f]+:\t[0-9a-f ]+\t(f[a-z0-9]*)\b", re.M)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def main(dll):
    headers = subprocess.run([OBJDUMP, "-p", dll], check=True,
                             capture_output=True, text=True).stdout
    name = re.search(r"^Name\s+[0-9a-f]+ (\S+)", headers, re.M)
    check(name and name.group(1) == "QxFunc.dll",
          "DLL name field: %s" % (name and name.group(1)))
    base = int(re.search(r"^Ordinal Base\s+(\d+)", headers, re.M).group(1))
    check(base == 1, "ordinal base %d" % base)

    # The name table: "[index] name"; the ordinal table maps it to
    # base + index in the address table.
    table = headers.split("[Ordinal/Name Pointer] Table", 1)[1]
    table = table.split("\n\n", 1)[0]
    exported = {}
    for index, symbol in re.findall(r"\[\s*(\d+)\]\s+(\S+)", table):
        exported[int(index) + base] = symbol
    check(exported == EXPECTED, "export table:\n  %s\nexpected:\n  %s" %
          (sorted(exported.items()), sorted(EXPECTED.items())))
    address_table = headers.split("Export Address Table --", 1)[1]
    address_table = address_table.split("\n\n", 1)[0]
    check("Forwarder" not in address_table, "a forwarded export")
    check(len(re.findall(r"Export RVA", address_table)) == 22,
          "the address table does not hold exactly 22 entries")

    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    check(imports <= SYSTEM_DLLS,
          "imports beyond system DLLs: %s" % sorted(imports - SYSTEM_DLLS))

    code = subprocess.run([OBJDUMP, "-d", dll], check=True,
                          capture_output=True, text=True).stdout
    functions = re.split(r"\n(?=[0-9a-f]+ <)", code)
    returns = {}
    for body in functions:
        label = re.match(r"[0-9a-f]+ <([^>]+)>:", body)
        if not label:
            continue
        returns[label.group(1)] = re.findall(r"\sret\s*(\S*)", body)
        for mnemonic in X87.findall(body):
            check(False, "x87 instruction %s in %s" % (mnemonic, label.group(1)))
    for symbol in EXPECTED.values():
        rets = returns.get(symbol)
        check(rets, "no code found for %s" % symbol)
        check(rets and all(r == "$0x4" for r in rets),
              "%s returns with %s, not ret $0x4" % (symbol, rets))

    if failures:
        print("\n".join(failures))
        return 1
    print("QxFunc.dll: 22 exports at ordinals 1-22, imports %s" %
          ", ".join(sorted(imports)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
