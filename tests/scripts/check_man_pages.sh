#!/usr/bin/env bash
# Renders each manual page with man -l and fails on any warning of the
# formatter (an unknown macro, a bad escape, a line that cannot be set).
set -euo pipefail
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" 2>&1 >/dev/null) || {
        echo "man -l $page failed" >&2
        status=1
        continue
    }
    if [[ -n $warnings ]]; then
        echo "$page: $warnings" >&2
        status=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$page" 2>/dev/null)
    grep -q '^NAME' <<<"$text" || { echo "$page: no NAME section" >&2; status=1; }
    grep -q '^EXIT STATUS' <<<"$text" || { echo "$page: no EXIT STATUS section" >&2; status=1; }
done
bash -n "$(dirname "$0")/../../docs/completion/cnactl.bash" || status=1
[[ $status == 0 ]] && echo "man pages: $# render without warnings"
exit $status
