#!/bin/sh
# The manual page renders without a single warning, and documents every
# section and variable a user looks for.
set -eu
page=$1
warnings=$(groff -ww -z -t -man "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
for word in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" OUTPUT \
            EXAMPLES NOTES "SEE ALSO" MOONBIT_CHECK_MIN MOONBIT_CHECK_MAX \
            MIMALLOC_ unknown null meets_all; do
  printf '%s\n' "$rendered" | grep -q "$word" ||
    { echo "manual page lacks $word" >&2; exit 1; }
done
echo "manual page: passed"
