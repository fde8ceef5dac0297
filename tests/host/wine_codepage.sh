#!/bin/sh
# orvel-host.exe under wine checks texts against the OEM code page of its own
# process: 437 under the C locale, where Cyrillic names reach the scale as
# '?' (each letter named), 866 under a Russian locale, where they do not. It
# speaks the user's language: Russian under a Russian locale, unless --lang en.
# usage: wine_codepage.sh WINE HOST.EXE WORKDIR
set -u
wine=$1 exe=$2 work=$3
command -v "$wine" >/dev/null 2>&1 || { echo "wine is needed for this test" >&2; exit 1; }
[ -f "$exe" ] || { echo "$exe is missing: build the win64 target first" >&2; exit 1; }
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
csv="$work/goods.csv"
printf 'number,name\n1,Рыба\n2,Кофе €\n' >"$csv"
fail=0
expect() {  # expect LOCALE LANG "text that must appear" "text that must not"
    if [ -n "$2" ]; then out=$(LC_ALL=$1 timeout 120 "$wine" "$exe" --lang "$2" check "$csv" 2>&1)
    else out=$(LC_ALL=$1 timeout 120 "$wine" "$exe" check "$csv" 2>&1); fi
    rc=$?
    [ "$rc" -eq 0 ] || { echo "LC_ALL=$1 --lang $2: exit $rc: $out" >&2; fail=1; }
    case "$out" in *"$3"*) ;; *) echo "LC_ALL=$1 --lang $2: no \"$3\" in: $out" >&2; fail=1 ;; esac
    case "$out" in *"$4"*) echo "LC_ALL=$1 --lang $2: \"$4\" in: $out" >&2; fail=1 ;; esac
}
expect C "" "OEM code page, 437, not 866: Cyrillic letters reach the scale as '?'" "not in code page 866"
expect C "" "goods.csv:2: field name: not in code page 437: 'Р' U+0420 becomes '?', 'ы' U+044B becomes '?', 'б' U+0431 becomes '?', 'а' U+0430 becomes '?'" "@@"
expect ru_RU.UTF-8 en "goods.csv:3: field name: not in code page 866: '€' U+20AC becomes '?' on the scale" "OEM code page"
expect ru_RU.UTF-8 "" "goods.csv:3: поле name: нет в кодовой странице 866: '€' U+20AC станет '?' на весах" "field name"
expect ru_RU.UTF-8 "" "2 товара, 0 ошибок, 1 предупреждение" "warning"
exit $fail
