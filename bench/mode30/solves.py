#!/usr/bin/env python3
"""Summarises the equation systems of a mode-30 run from its standard output.

Every system starts with "Creating the matrix expression...", prints one
"  For the i-th expression (of n terms)..." line per equation and one
"Iteration No. k...." per Newton iteration. A solve that prints
"Iteration No. 101...." hit the iteration limit (not converged); one that
prints the determinant message stopped on a singular Jacobian; every other
solve ended on the convergence test (or on a step holding NaN or inf, which
the output does not tell apart from convergence).

Usage: solves.py STDOUT_FILE
Prints: systems S largest N converged C not_converged U singular Z
"""

import re
import sys

TOKENS = re.compile(
    r"(Creating the matrix expression\.\.\.)"
    r"|For the \d+-th expression \(of (\d+) terms\)"
    r"|Iteration No\. (\d+)\.\.\.\."
    r"|( inverse_mR error)")
LIMIT = 101


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: solves.py STDOUT_FILE")
    systems = largest = converged = not_converged = singular = 0
    open_system = False
    last_iteration = 0
    is_singular = False

    def close():
        nonlocal converged, not_converged, singular
        if not open_system:
            return
        if last_iteration >= LIMIT:
            not_converged += 1
        elif is_singular:
            singular += 1
        else:
            converged += 1

    with open(sys.argv[1], errors="replace") as f:
        for line in f:
            for m in TOKENS.finditer(line):
                if m.group(1):
                    close()
                    systems += 1
                    open_system = True
                    last_iteration = 0
                    is_singular = False
                elif m.group(2):
                    largest = max(largest, int(m.group(2)))
                elif m.group(3):
                    last_iteration = int(m.group(3))
                else:
                    is_singular = True
    close()
    print(f"systems {systems} largest {largest} converged {converged} "
          f"not_converged {not_converged} singular {singular}")


if __name__ == "__main__":
    main()
